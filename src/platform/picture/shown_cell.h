#pragma once

// What a character-cell display (a terminal) can show of one text cell of either screen.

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

// The cell (row, column), 1-based. On the text screen: its character in the colours of its
// colour byte. On the graphics screen, through the palette: a cell whose pixels are exactly
// a character (the one last printed there, or a blank) in one colour over another shows that
// character; any other cell shows the block element, with the two colours, that differs from
// its pixels in the fewest pixels.
ShownCell shownCell(const Screen& screen, int row, int column);

}  // namespace kestrun::platform
