#pragma once

// Helpers of the graphics screen tests: what the 8x14 pixels of one text cell show.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string_view>

#include "platform/font.h"
#include "platform/screen.h"

namespace kestrun::testing {

constexpr int kCellW = platform::Screen::kCellWidth;
constexpr int kCellH = platform::Screen::kCellHeight;

// The cell (row, column) shows the glyph of `byte`, its pixels in `foreground` and the rest
// of the cell in `background`.
inline ::testing::AssertionResult cellShows(const platform::Screen& screen, int row, int column,
                                            std::uint8_t byte, std::uint8_t foreground,
                                            std::uint8_t background = 0) {
  const auto& glyph = platform::glyph8x14(byte);
  for (int y = 0; y < kCellH; ++y) {
    for (int x = 0; x < kCellW; ++x) {
      const std::uint8_t expected = (glyph[y] & (0x80 >> x)) ? foreground : background;
      const std::uint8_t actual = screen.pixel((column - 1) * kCellW + x, (row - 1) * kCellH + y);
      if (actual != expected) {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << column << " pixel " << x << "," << y << " is "
               << int(actual) << ", expected " << int(expected) << " for byte " << int(byte);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The cells from (row, column) on show `text`, glyph by glyph.
inline ::testing::AssertionResult textShows(const platform::Screen& screen, int row, int column,
                                            std::string_view text, std::uint8_t foreground) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto result = cellShows(screen, row, column + static_cast<int>(i),
                            static_cast<std::uint8_t>(text[i]), foreground);
    if (!result) return result;
  }
  return ::testing::AssertionSuccess();
}

// The attributes found in a pixel rectangle, both ends included.
inline std::set<std::uint8_t> attributesIn(const platform::Screen& screen, int left, int top,
                                           int right, int bottom) {
  std::set<std::uint8_t> found;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) found.insert(screen.pixel(x, y));
  }
  return found;
}

inline std::set<std::uint8_t> attributesOfCell(const platform::Screen& screen, int row,
                                               int column) {
  return attributesIn(screen, (column - 1) * kCellW, (row - 1) * kCellH, column * kCellW - 1,
                      row * kCellH - 1);
}

inline std::set<std::uint8_t> attributesOfRow(const platform::Screen& screen, int row) {
  return attributesIn(screen, 0, (row - 1) * kCellH, platform::Screen::kWidth - 1,
                      row * kCellH - 1);
}

}  // namespace kestrun::testing
