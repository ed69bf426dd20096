#pragma once

// What a character-cell display (a terminal) can show of one text cell of either screen.

#include <array>
#include <cstdint>
#include <functional>

#include "platform/colors.h"
#include "platform/screen.h"

namespace kestrun::platform {

struct ShownCell {
  char32_t ch = U' ';  // Unicode code point to show
  Rgb foreground{0xAA, 0xAA, 0xAA};
  Rgb background{0, 0, 0};
  bool blink = false;
  bool operator==(const ShownCell&) const = default;
};

// The characters a display can show, where it cannot show them all (a terminal whose
// character set is not UTF-8). A full block can always be shown: it is a blank in the
// foreground colour.
struct Repertoire {
  bool everything = true;
  std::array<bool, 256> cp437{};  // which of code page 437's characters it shows
  std::uint32_t blocks = ~0u;     // which block elements (bit 0: the full block)
};

// The repertoire of a display that shows the characters for which `shows` is true.
Repertoire repertoireOf(const std::function<bool(char32_t)>& shows);

// The cell (row, column), 1-based. On the text screen: its character in the colours of its
// colour byte. On the graphics screen, through the palette: a cell whose pixels are exactly
// a character (the one last printed there, or a blank) in one colour over another shows that
// character; any other cell shows the block element, with the two colours, that differs from
// its pixels in the fewest pixels.
//
// A character outside the repertoire shows as the nearest the repertoire has: a line-drawing
// character as its single-line form (a double line as a single one), or as "-", "|" or "+";
// a block element or shade as the nearest block element of the repertoire; any other as "?".
ShownCell shownCell(const Screen& screen, int row, int column,
                    const Repertoire& repertoire = Repertoire{});

}  // namespace kestrun::platform
