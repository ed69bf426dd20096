#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/colors.h"

// The display memory of the program's screen: what a display shows. The Console writes it,
// a Display presents it. Rows and columns count from 1, as everywhere in the program.

namespace kestrun::platform {

struct Cell {
  std::uint8_t ch = 32;    // code page 437 byte
  std::uint8_t attr = 7;   // text screen: colour byte; graphics screen: foreground attribute
  bool operator==(const Cell&) const = default;
};

struct Screen {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 14;
  static constexpr int kWidth = kColumns * kCellWidth;    // 640
  static constexpr int kHeight = kRows * kCellHeight;     // 350

  std::uint8_t mode = 0;  // 0 text screen, 9 graphics screen

  // Text screen: the cells as shown. Graphics screen: for each cell, what was last printed
  // in it (character and foreground attribute), kept as a hint for text-cell displays.
  std::array<Cell, kColumns * kRows> cells{};

  // Graphics screen: one colour attribute (0..15) for each pixel, row by row.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);

  // Graphics screen: the EGA colour (0..63) shown for each attribute.
  std::array<std::uint8_t, 16> palette = kDefaultPalette;

  // Graphics screen: the foreground attribute, used to draw the entry cursor by exclusive-or.
  std::uint8_t foreground = 15;

  int cursorRow = 1;       // 1..25
  int cursorColumn = 1;    // 1..81 (81: pending wrap)
  bool cursorVisible = false;
  bool insertCursor = false;  // cursor shape: lower half (insert) instead of underline

  Cell& cell(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
  const Cell& cell(int row, int column) const {
    return cells[(row - 1) * kColumns + (column - 1)];
  }
  std::uint8_t& pixel(int x, int y) { return pixels[y * kWidth + x]; }
  std::uint8_t pixel(int x, int y) const { return pixels[y * kWidth + x]; }
};

}  // namespace kestrun::platform
