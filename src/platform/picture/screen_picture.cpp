/*
 * Turns a screen into an RGB picture, whole or by runs of cells. drawScreen sizes the picture with
 * pictureBounds and passes it row by row to drawCells, which takes the text or the graphics path
 * by the screen's mode and then lays the cursor on top. Cells count from 1 and pixels from 0,
 * hence the many "- 1" terms. The cell size comes from cellSize everywhere, so a picture must be
 * drawn with the same `cells` value and mode that it was sized for. Nothing is kept between calls.
 */
#include "platform/picture/screen_picture.h"

#include <algorithm>
#include <array>

#include "platform/font.h"

namespace kestrun::platform {

namespace {

struct CellSize {
  int width;
  int height;
};

// A graphics screen keeps its own cell size whatever `cells` says, because its pixels are copied
// one to one.
CellSize cellSize(const Screen& screen, TextCells cells) {
  if (screen.graphics() || cells == TextCells::Ega8x14) {
    return {Screen::kCellWidth, Screen::kCellHeight};
  }
  return {9, 16};
}

// The glyph row of a text cell as pixel bits, bit 8 the leftmost of nine.
unsigned glyphRow(std::uint8_t ch, int y, TextCells cells) {
  // Eight bits here, bit 7 the leftmost, which is why drawTextCell derives its mask from the
  // cell's width.
  if (cells == TextCells::Ega8x14) return glyph8x14(ch)[y];
  const unsigned row = glyph8x16(ch)[y];
  // The line-drawing characters repeat their eighth column in the ninth.
  const bool lineDrawing = ch >= 192 && ch <= 223;
  // The shift frees bit 0 for the ninth column: a row of 0xFF becomes 0x1FF in a line-drawing
  // character and 0x1FE in another.
  return row << 1 | (lineDrawing ? row & 1 : 0);
}

void drawTextCell(const Screen& screen, TextCells cells, BlinkPhase phase, int row, int column,
                  Picture& picture) {
  const CellSize size = cellSize(screen, cells);
  const Cell& cell = screen.cell(row, column);
  // The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and the blink
  // flag in bit 7: 0x9E is colour 14 on colour 1, blinking.
  const Rgb fg = textColor(cell.attr & 0x0F);
  const Rgb bg = textColor((cell.attr >> 4) & 0x07);
  const bool hidden = (cell.attr & 0x80) && !phase.text;
  const unsigned leftmost = 1u << (size.width - 1);
  for (int y = 0; y < size.height; ++y) {
    // With no bits set the whole cell takes its background, which is how a blinking character
    // disappears.
    const unsigned bits = hidden ? 0 : glyphRow(cell.ch, y, cells);
    Rgb* line =
        &picture.pixels[static_cast<std::size_t>((row - 1) * size.height + y) * picture.width +
                        (column - 1) * size.width];
    for (int x = 0; x < size.width; ++x) line[x] = (bits & (leftmost >> x)) ? fg : bg;
  }
}

void drawGraphicsCells(const Screen& screen, int row, int first, int last, Picture& picture) {
  std::array<Rgb, 16> colors{};
  // The palette is resolved once per call, so the pixel loop is a plain lookup.
  for (int a = 0; a < 16; ++a) colors[a] = egaColor(screen.palette[a] & 0x3F);
  const int x0 = (first - 1) * Screen::kCellWidth;
  const int x1 = last * Screen::kCellWidth;
  for (int y = (row - 1) * Screen::kCellHeight; y < row * Screen::kCellHeight; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * Screen::kWidth;
    // One index serves both buffers, which holds because a graphics picture is exactly
    // Screen::kWidth wide.
    for (int x = x0; x < x1; ++x) picture.pixels[at + x] = colors[screen.pixels[at + x] & 0x0F];
  }
}

void drawCursor(const Screen& screen, TextCells cells, BlinkPhase phase, Picture& picture) {
  int row, column;
  cursorCell(screen, row, column);
  const CellSize size = cellSize(screen, cells);
  const std::size_t left = static_cast<std::size_t>((column - 1) * size.width);
  if (screen.graphics()) {
    // Inverted by exclusive-or with the foreground attribute: the whole cell, or in insert
    // mode its lower half. Drawn by the program, so it does not blink.
    const int top = screen.cursor.insert ? size.height / 2 : 0;
    for (int y = (row - 1) * size.height + top; y < row * size.height; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * picture.width + left;
      for (int x = 0; x < size.width; ++x) {
        // Computed from the screen's pixels and not from the picture, so drawing the cursor twice
        // does not cancel it. With foreground 15, a pixel of attribute 1 shows as attribute 14,
        // through the palette.
        const std::uint8_t attribute = (screen.pixels[at + x] ^ screen.foreground) & 0x0F;
        picture.pixels[at + x] = egaColor(screen.palette[attribute] & 0x3F);
      }
    }
    return;
  }
  // Nothing needs erasing in the hidden phase: drawCells has just redrawn the cell underneath.
  if (!phase.cursor) return;
  // The hardware cursor, in the foreground colour of its cell: the last two pixel rows, or
  // in insert mode the lower half.
  const int top = screen.cursor.insert ? size.height / 2 : size.height - 2;
  const Rgb color = textColor(screen.cell(row, column).attr & 0x0F);
  for (int y = (row - 1) * size.height + top; y < row * size.height; ++y) {
    Rgb* line = &picture.pixels[static_cast<std::size_t>(y) * picture.width + left];
    std::fill(line, line + size.width, color);
  }
}

}  // namespace

PictureRect pictureBounds(const Screen& screen, TextCells cells) {
  const CellSize size = cellSize(screen, cells);
  return {0, 0, Screen::kColumns * size.width, Screen::kRows * size.height};
}

PictureRect cellsRect(const Screen& screen, TextCells cells, int row, int first, int last) {
  const CellSize size = cellSize(screen, cells);
  // Cells 3 to 5 of row 2 in 9x16 cells give x 18, y 16, width 27, height 16.
  return {(first - 1) * size.width, (row - 1) * size.height, (last - first + 1) * size.width,
          size.height};
}

void cursorCell(const Screen& screen, int& row, int& column) {
  row = std::clamp(screen.cursor.row, 1, Screen::kRows);
  column = std::clamp(screen.cursor.column, 1, Screen::kColumns);
}

void drawCells(const Screen& screen, TextCells cells, BlinkPhase phase, int row, int first,
               int last, Picture& picture) {
  if (screen.graphics()) {
    drawGraphicsCells(screen, row, first, last, picture);
  } else {
    for (int column = first; column <= last; ++column) {
      drawTextCell(screen, cells, phase, row, column, picture);
    }
  }
  // The cursor comes after the cells because drawing its cell would paint over it.
  if (!screen.cursor.visible) return;
  int cursorRow, cursorColumn;
  cursorCell(screen, cursorRow, cursorColumn);
  if (cursorRow == row && cursorColumn >= first && cursorColumn <= last) {
    drawCursor(screen, cells, phase, picture);
  }
}

Picture drawScreen(const Screen& screen, TextCells cells, BlinkPhase phase) {
  const PictureRect bounds = pictureBounds(screen, cells);
  Picture picture{bounds.width, bounds.height,
                  std::vector<Rgb>(static_cast<std::size_t>(bounds.width) * bounds.height)};
  for (int row = 1; row <= Screen::kRows; ++row) {
    drawCells(screen, cells, phase, row, 1, Screen::kColumns, picture);
  }
  return picture;
}

bool anyBlinkingCell(const Screen& screen) {
  if (screen.graphics()) return false;
  return std::any_of(screen.cells.begin(), screen.cells.end(),
                     [](const Cell& cell) { return (cell.attr & 0x80) != 0; });
}

}  // namespace kestrun::platform
