#include "platform/font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kestrun::platform {
namespace {

using Glyph = std::array<std::uint8_t, 14>;

bool blank(const Glyph& g) {
  for (std::uint8_t row : g) {
    if (row != 0) return false;
  }
  return true;
}

// Only the three blanks of the character set are empty: every other byte, those the font
// lacks included, shows something.
TEST(GraphicsFont, EveryByteButTheBlanksHasPixels) {
  for (int byte = 0; byte < 256; ++byte) {
    const bool expectBlank = byte == 0 || byte == 32 || byte == 255;
    EXPECT_EQ(blank(glyph8x14(static_cast<std::uint8_t>(byte))), expectBlank) << byte;
  }
}

// The block elements split the 8x14 cell exactly: the terminal and the pictures rely on it.
TEST(GraphicsFont, BlockElementsFillTheirPartOfTheCell) {
  struct Case {
    std::uint8_t byte;
    std::uint8_t upperRows;  // rows 0..6
    std::uint8_t lowerRows;  // rows 7..13
  };
  const Case cases[] = {
      {0xDB, 0xFF, 0xFF}, {0xDF, 0xFF, 0x00}, {0xDC, 0x00, 0xFF},
      {0xDD, 0xF0, 0xF0}, {0xDE, 0x0F, 0x0F},
  };
  for (const Case& c : cases) {
    const Glyph& g = glyph8x14(c.byte);
    for (int row = 0; row < 14; ++row) {
      EXPECT_EQ(g[row], row < 7 ? c.upperRows : c.lowerRows) << int(c.byte) << " row " << row;
    }
  }
}

// Box-drawing lines run to the cell's edges so that neighbouring cells join up.
TEST(GraphicsFont, BoxDrawingLinesReachTheEdges) {
  for (std::uint8_t byte : {0xB3, 0xBA, 0xC5, 0xCE}) {  // vertical lines and crosses
    const Glyph& g = glyph8x14(byte);
    EXPECT_NE(g[0], 0) << int(byte);
    EXPECT_NE(g[13], 0) << int(byte);
  }
  for (std::uint8_t byte : {0xC4, 0xCD, 0xC5, 0xCE}) {  // horizontal lines and crosses
    const Glyph& g = glyph8x14(byte);
    bool left = false, right = false;
    for (std::uint8_t row : g) {
      left = left || (row & 0x80);
      right = right || (row & 0x01);
    }
    EXPECT_TRUE(left && right) << int(byte);
  }
}

// Bytes the font lacks take a look-alike, not the box of last resort: the accented letters
// keep their letter, the two pointers point opposite ways.
TEST(GraphicsFont, MissingCharactersTakeALookAlike) {
  EXPECT_EQ(glyph8x14(0x86), glyph8x14('a'));  // a with ring
  EXPECT_EQ(glyph8x14(0x8F), glyph8x14('A'));
  const Glyph& right = glyph8x14(0x10);
  const Glyph& left = glyph8x14(0x11);
  EXPECT_NE(right, left);
  int rightLeftColumn = 0, leftLeftColumn = 0;
  for (int row = 0; row < 14; ++row) {
    rightLeftColumn += (right[row] & 0x80) != 0;
    leftLeftColumn += (left[row] & 0x80) != 0;
  }
  EXPECT_GT(rightLeftColumn, leftLeftColumn);  // the right pointer is widest on the left
  EXPECT_NE(glyph8x14('A'), glyph8x14('B'));
}

}  // namespace
}  // namespace kestrun::platform
