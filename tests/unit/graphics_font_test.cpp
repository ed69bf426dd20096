#include "platform/font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrun::platform {
namespace {

// The two character ROMs, 8x14 and 8x16, hold to the same rules.
template <std::size_t Height>
struct Rom {
  static constexpr std::size_t kHeight = Height;
  using Glyph = std::array<std::uint8_t, Height>;
  static const Glyph& glyph(std::uint8_t byte) {
    if constexpr (Height == 14) {
      return glyph8x14(byte);
    } else {
      return glyph8x16(byte);
    }
  }
};

template <class R>
class GraphicsFont : public ::testing::Test {};
using Roms = ::testing::Types<Rom<14>, Rom<16>>;
TYPED_TEST_SUITE(GraphicsFont, Roms);

template <class Glyph>
bool blank(const Glyph& g) {
  for (std::uint8_t row : g) {
    if (row != 0) return false;
  }
  return true;
}

// Only the three blanks of the character set are empty: every other byte, those the font
// lacks included, shows something.
TYPED_TEST(GraphicsFont, EveryByteButTheBlanksHasPixels) {
  for (int byte = 0; byte < 256; ++byte) {
    const bool expectBlank = byte == 0 || byte == 32 || byte == 255;
    EXPECT_EQ(blank(TypeParam::glyph(static_cast<std::uint8_t>(byte))), expectBlank) << byte;
  }
}

// The block elements split the cell exactly: the terminal and the pictures rely on it.
TYPED_TEST(GraphicsFont, BlockElementsFillTheirPartOfTheCell) {
  struct Case {
    std::uint8_t byte;
    std::uint8_t upperRows;  // the upper half of the rows
    std::uint8_t lowerRows;
  };
  const Case cases[] = {
      {0xDB, 0xFF, 0xFF}, {0xDF, 0xFF, 0x00}, {0xDC, 0x00, 0xFF},
      {0xDD, 0xF0, 0xF0}, {0xDE, 0x0F, 0x0F},
  };
  constexpr std::size_t half = TypeParam::kHeight / 2;
  for (const Case& c : cases) {
    const auto& g = TypeParam::glyph(c.byte);
    for (std::size_t row = 0; row < TypeParam::kHeight; ++row) {
      EXPECT_EQ(g[row], row < half ? c.upperRows : c.lowerRows) << int(c.byte) << " row " << row;
    }
  }
}

// Box-drawing lines run to the cell's edges so that neighbouring cells join up.
TYPED_TEST(GraphicsFont, BoxDrawingLinesReachTheEdges) {
  for (std::uint8_t byte : {0xB3, 0xBA, 0xC5, 0xCE}) {  // vertical lines and crosses
    const auto& g = TypeParam::glyph(byte);
    EXPECT_NE(g[0], 0) << int(byte);
    EXPECT_NE(g[TypeParam::kHeight - 1], 0) << int(byte);
  }
  for (std::uint8_t byte : {0xC4, 0xCD, 0xC5, 0xCE}) {  // horizontal lines and crosses
    const auto& g = TypeParam::glyph(byte);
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
TYPED_TEST(GraphicsFont, MissingCharactersTakeALookAlike) {
  const auto glyph = [](std::uint8_t byte) { return TypeParam::glyph(byte); };
  EXPECT_EQ(glyph(0x86), glyph('a'));  // a with ring
  EXPECT_EQ(glyph(0x8F), glyph('A'));
  const auto right = glyph(0x10);
  const auto left = glyph(0x11);
  EXPECT_NE(right, left);
  int rightLeftColumn = 0, leftLeftColumn = 0;
  for (std::size_t row = 0; row < TypeParam::kHeight; ++row) {
    rightLeftColumn += (right[row] & 0x80) != 0;
    leftLeftColumn += (left[row] & 0x80) != 0;
  }
  EXPECT_GT(rightLeftColumn, leftLeftColumn);  // the right pointer is widest on the left
  EXPECT_NE(glyph('A'), glyph('B'));
}

}  // namespace
}  // namespace kestrun::platform
