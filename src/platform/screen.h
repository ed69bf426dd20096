#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/colors.h"

// The display memory of the program's screen: what a display shows. The Console writes it
// and records what it touched since the last presentation (ScreenChanges); a Display is
// handed both. Rows and columns count from 1, as everywhere in the program.

namespace kestrun::platform {

// The two screens; the numbers are the ones the mode call takes.
enum class ScreenMode : std::uint8_t { Text = 0, Graphics = 9 };

struct Cell {
  std::uint8_t ch = 32;   // code page 437 byte
  std::uint8_t attr = 7;  // text screen: colour byte; graphics screen: foreground attribute
  bool operator==(const Cell&) const = default;
};

// Where the cursor is and how it looks. Only the Console moves it.
struct CursorState {
  int row = 1;     // 1..25
  int column = 1;  // 1..81 (81: pending wrap)
  bool visible = false;
  bool insert = false;  // shape: lower half (insert) instead of underline
  bool operator==(const CursorState&) const = default;
};

struct Screen {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 14;
  static constexpr int kWidth = kColumns * kCellWidth;  // 640
  static constexpr int kHeight = kRows * kCellHeight;   // 350

  ScreenMode mode = ScreenMode::Text;

  // Text screen: the cells as shown. Graphics screen: for each cell, what was last printed
  // in it (character and foreground attribute), kept as a hint for text-cell displays.
  std::array<Cell, kColumns * kRows> cells{};

  // Graphics screen: one colour attribute (0..15) for each pixel, row by row.
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);

  // Graphics screen: the EGA colour (0..63) shown for each attribute.
  std::array<std::uint8_t, 16> palette = kDefaultPalette;

  // Graphics screen: the foreground attribute, used to draw the entry cursor by exclusive-or.
  std::uint8_t foreground = 15;

  CursorState cursor;

  bool graphics() const { return mode == ScreenMode::Graphics; }
  Cell& cell(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
  const Cell& cell(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
  std::uint8_t& pixel(int x, int y) { return pixels[y * kWidth + x]; }
  std::uint8_t pixel(int x, int y) const { return pixels[y * kWidth + x]; }
};

// What may differ on the screen since it was last presented: for each row the columns
// first..last whose cells (on the graphics screen: whose 8x14 pixels, or the character kept
// for them) were written, and whether the cursor moved or changed shape. Everything outside
// these ranges is exactly as it was at the last presentation. A mode change or a change of
// the palette names every cell. The mode, the palette and the foreground attribute are small
// and are always read from the screen itself.
struct ScreenChanges {
  struct Span {
    std::uint8_t first = 0;  // 0: nothing changed on the row
    std::uint8_t last = 0;
    bool empty() const { return first == 0; }
  };

  std::array<Span, Screen::kRows> rows{};
  bool cursor = false;

  // Columns first..last of a row (clipped to 1..80).
  void touch(int row, int first, int last);
  // Whole rows first..last.
  void touchRows(int first, int last);
  void touchAll() { touchRows(1, Screen::kRows); }
  bool empty() const;
  void clear() { *this = ScreenChanges{}; }
};

// Brings `copy` up to `screen` by the changes alone: the named cells (and their pixels), the
// mode, palette, foreground attribute and cursor. True when anything shown differs.
bool applyChanges(Screen& copy, const Screen& screen, const ScreenChanges& changes);

}  // namespace kestrun::platform
