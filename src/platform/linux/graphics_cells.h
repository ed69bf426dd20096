#pragma once

// The graphics screen on a text terminal: each 8x14 cell becomes one terminal cell.

#include "platform/colors.h"
#include "platform/screen.h"

namespace kestrun::platform {

struct TerminalCell {
  char32_t ch;  // Unicode code point to show
  Rgb foreground;
  Rgb background;
  bool operator==(const TerminalCell&) const = default;
};

// The terminal cell for text cell (row, column), 1-based, of a graphics screen. A cell whose
// pixels are exactly a character (the one last printed there, or a blank) in one colour over
// another shows that character; any other cell shows the block element, with the two colours,
// that differs from its pixels in the fewest pixels. Colours through the palette.
TerminalCell graphicsCell(const Screen& screen, int row, int column);

}  // namespace kestrun::platform
