#pragma once

// The screen as the monitor shows it, pixel by pixel. The graphics screen is its 640x350
// pixels through the palette. The text screen is drawn either in the graphics adapter's 8x14
// cells (640x350, the pictures of a terminal run) or in a VGA's 9x16 cells (720x400, the
// window): the ninth pixel column of a cell is its background, except for the line-drawing
// characters 192 to 223, which repeat their eighth column so that lines join up.

#include <cstdint>
#include <vector>

#include "platform/colors.h"
#include "platform/screen.h"

namespace kestrun::platform {

enum class TextCells : std::uint8_t { Ega8x14, Vga9x16 };

// Which half of each blink cycle is shown. Pictures show both in their visible half.
struct BlinkPhase {
  bool text = true;    // characters with the blink bit show their glyph
  bool cursor = true;  // the text screen's hardware cursor shows
};

struct PictureRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PictureRect&) const = default;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row

  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The size of the screen's picture: 640x350, or 720x400 for the text screen in 9x16 cells.
PictureRect pictureBounds(const Screen& screen, TextCells cells);

// The pixels of cells first..last (1..80) of a row (1..25).
PictureRect cellsRect(const Screen& screen, TextCells cells, int row, int first, int last);

// The cell that the cursor is shown in (the pending-wrap column 81 shows on column 80).
void cursorCell(const Screen& screen, int& row, int& column);

// Draws cells first..last of a row into the picture, which must have the screen's size; the
// cursor is drawn over its cell when it is visible and stands among them. The graphics
// screen's cursor (drawn by exclusive-or, as the program's own) does not blink.
void drawCells(const Screen& screen, TextCells cells, BlinkPhase phase, int row, int first,
               int last, Picture& picture);

// The whole screen, at its size.
Picture drawScreen(const Screen& screen, TextCells cells, BlinkPhase phase = {});

// Whether any cell of the text screen has the blink bit (the graphics screen has none).
bool anyBlinkingCell(const Screen& screen);

}  // namespace kestrun::platform
