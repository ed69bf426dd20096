#include "platform/picture/shown_cell.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/font.h"

namespace kestrun::platform {
namespace {

constexpr Rgb kBlue = egaColor(1);
constexpr Rgb kLightGrey = egaColor(7);
constexpr Rgb kDarkGrey = egaColor(56);

TEST(ShownCell, TextCellsInTheColoursOfTheirByte) {
  Screen screen;
  screen.cell(1, 1) = Cell{'K', 0x17};
  screen.cell(1, 2) = Cell{0xDB, 0x80 | 0x60 | 9};
  screen.cell(1, 3) = Cell{255, 0x17};
  EXPECT_EQ(shownCell(screen, 1, 1), (ShownCell{U'K', kLightGrey, kBlue, false}));
  EXPECT_EQ(shownCell(screen, 1, 2), (ShownCell{U'\u2588', egaColor(57), egaColor(20), true}));
  EXPECT_EQ(shownCell(screen, 1, 3).ch, U' ') << "byte 255 shows as a blank";
}

// The preview's picture: light grey background, the dark grey envelope, the blue stamp.
class GraphicsCells : public ::testing::Test {
 protected:
  GraphicsCells() {
    screen.mode = ScreenMode::Graphics;
    screen.palette[0] = 7;
  }

  // A filled box, both corners included, clipped to the screen.
  void box(int x1, int y1, int x2, int y2, std::uint8_t attribute) {
    for (int y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), 349); ++y) {
      for (int x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), 639); ++x) {
        screen.pixel(x, y) = attribute;
      }
    }
  }

  void drawEnvelope() {
    box(0, 0, 600, 250, 8);
    box(590, 10, 520, 60, 1);
  }

  // Paints a character as the console does: glyph pixels in one attribute, the rest in another.
  void paint(int row, int column, std::uint8_t ch, std::uint8_t fg, std::uint8_t bg) {
    const auto& glyph = glyph8x14(ch);
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 8; ++x) {
        screen.pixel((column - 1) * 8 + x, (row - 1) * 14 + y) = (glyph[y] & (0x80 >> x)) ? fg : bg;
      }
    }
    screen.cell(row, column) = Cell{ch, fg};
  }

  ShownCell at(int row, int column) { return shownCell(screen, row, column); }

  Screen screen;
};

TEST_F(GraphicsCells, UniformCellsAreBlanksInTheirColour) {
  drawEnvelope();
  screen.cell(10, 10) = Cell{'K', 1};  // printed once, then covered by the envelope
  EXPECT_EQ(at(10, 10), (ShownCell{U' ', kDarkGrey, kDarkGrey}));
  EXPECT_EQ(at(25, 1), (ShownCell{U' ', kLightGrey, kLightGrey}));
  EXPECT_EQ(at(3, 70), (ShownCell{U' ', kBlue, kBlue}));  // inside the stamp

  // Attributes that show the same colour look the same.
  screen.palette[3] = 7;
  box(0, 336, 3, 349, 3);
  EXPECT_EQ(at(25, 1), (ShownCell{U' ', kLightGrey, kLightGrey}));
}

TEST_F(GraphicsCells, GlyphCellsShowTheirCharacter) {
  drawEnvelope();
  paint(2, 3, 'K', 1, 0);
  EXPECT_EQ(at(2, 3), (ShownCell{U'K', kBlue, kLightGrey}));
  paint(4, 3, 0x01, 0, 8);  // inverted colours, a control-code glyph
  EXPECT_EQ(at(4, 3), (ShownCell{U'\u263A', kLightGrey, kDarkGrey}));
  paint(6, 3, 0xC9, 1, 0);  // box drawing
  EXPECT_EQ(at(6, 3), (ShownCell{U'\u2554', kBlue, kLightGrey}));

  // A hint that no longer matches the pixels is not shown.
  paint(8, 3, 'X', 1, 0);
  screen.cell(8, 3).ch = 'K';
  EXPECT_NE(at(8, 3).ch, U'K');
  EXPECT_NE(at(8, 3).ch, U'X');
}

TEST_F(GraphicsCells, SplitCellsShowTheClosestBlockElement) {
  struct Case {
    int x1, y1, x2, y2;  // blue box inside cell (1, 1) over the light grey background
    char32_t ch;
  };
  // clang-format off
  const Case cases[] = {
      {0, 0, 3, 13, U'\u258C'},  // left half
      {4, 0, 7, 13, U'\u2590'},  // right half
      {0, 0, 7, 6, U'\u2580'},   // upper half
      {0, 7, 7, 13, U'\u2584'},  // lower half
      {0, 12, 7, 13, U'\u2581'}, // lower eighth
      {0, 0, 0, 13, U'\u258F'},  // left eighth
      {4, 7, 7, 13, U'\u2597'},  // lower right quadrant
      {0, 7, 7, 13, U'\u2584'},
  };
  // clang-format on
  for (const Case& c : cases) {
    box(0, 0, 7, 13, 0);
    box(c.x1, c.y1, c.x2, c.y2, 1);
    EXPECT_EQ(at(1, 1), (ShownCell{c.ch, kBlue, kLightGrey}))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }

  // Two and three quadrants.
  box(0, 0, 7, 13, 0);
  box(0, 0, 3, 6, 1);
  box(4, 7, 7, 13, 1);
  EXPECT_EQ(at(1, 1), (ShownCell{U'\u259A', kBlue, kLightGrey}));
  box(0, 7, 3, 13, 1);
  EXPECT_EQ(at(1, 1), (ShownCell{U'\u2599', kBlue, kLightGrey}));
}

// The envelope ends at x 600 and y 250 and the stamp spans x 520 to 590 and y 10 to 60:
// none of them on a cell boundary.
TEST_F(GraphicsCells, EdgesOfTheEnvelopeAndTheStampInsideCells) {
  drawEnvelope();
  // x 600..607: only column 600 is envelope.
  EXPECT_EQ(at(1, 76), (ShownCell{U'\u258F', kDarkGrey, kLightGrey}));
  // ... and in row 18 (y 238..251) its last pixel row is background: one pixel off.
  EXPECT_EQ(at(18, 76), (ShownCell{U'\u258F', kDarkGrey, kLightGrey}));
  // y 238..251 across the envelope: the bottom pixel row is background, the nearest element
  // is the full block.
  EXPECT_EQ(at(18, 10), (ShownCell{U'\u2588', kDarkGrey, kDarkGrey}));
  // The stamp's top at y 10 covers the lowest four pixel rows of row 1.
  EXPECT_EQ(at(1, 66), (ShownCell{U'\u2581', kBlue, kDarkGrey}));
  EXPECT_EQ(at(1, 74), (ShownCell{U'\u2581', kBlue, kDarkGrey}));
  // Its bottom at y 60 covers the top five pixel rows of row 5 (y 56..69).
  EXPECT_EQ(at(5, 66), (ShownCell{U'\u2580', kBlue, kDarkGrey}));
  EXPECT_EQ(at(5, 74), (ShownCell{U'\u2580', kBlue, kDarkGrey}));
  // Its right edge at x 590 leaves x 591 of column 74 dark grey.
  EXPECT_EQ(at(3, 74), (ShownCell{U'\u2588', kBlue, kBlue}));
}

// A terminal whose character set has ASCII, the letters of Latin-1 and the single lines of a
// line-drawing set, but no block elements: each character is the nearest it has.
Repertoire latin1WithLines() {
  return repertoireOf([](char32_t c) {
    return c < 0x7F || (c >= 0xA0 && c <= 0xFF) || c == U'\u2500' || c == U'\u2502' ||
           (c >= U'\u250C' && c <= U'\u253C' && c % 4 == 0);
  });
}

TEST(ShownCell, CharactersOutsideTheRepertoireShowAsTheNearestItHas) {
  const Repertoire latin1 = latin1WithLines();
  const Repertoire ascii = repertoireOf([](char32_t c) { return c < 0x7F; });
  struct Case {
    std::uint8_t byte;
    char32_t inLatin1, inAscii;
  };
  // clang-format off
  const Case cases[] = {
      {'K', U'K', U'K'},
      {0x82, U'\u00E9', U'?'},       // e with an accent
      {0xC4, U'\u2500', U'-'},       // a single line
      {0xCD, U'\u2500', U'-'},       // a double line: the single one
      {0xBA, U'\u2502', U'|'},
      {0xC9, U'\u250C', U'+'},       // a double corner: the single one
      {0xCE, U'\u253C', U'+'},
      {0x01, U'?', U'?'},             // a face: neither has one
      {0xFF, U' ', U' '},             // a blank, always
  };
  // clang-format on
  Screen screen;
  for (const Case& c : cases) {
    screen.cell(1, 1) = Cell{c.byte, 0x17};
    EXPECT_EQ(shownCell(screen, 1, 1, latin1), (ShownCell{c.inLatin1, kLightGrey, kBlue, false}))
        << int(c.byte);
    EXPECT_EQ(shownCell(screen, 1, 1, ascii).ch, c.inAscii) << int(c.byte);
    EXPECT_EQ(shownCell(screen, 1, 1).ch, kCp437[c.byte == 0xFF ? 32 : c.byte]) << "all of them";
  }
  // Blocks and shades: the full block where the set has no other (a blank in the text's
  // colour, for the terminal), or nothing where the glyph is mostly background.
  screen.cell(1, 1) = Cell{0xDF, 0x17};  // the upper half
  const ShownCell half = shownCell(screen, 1, 1, ascii);
  EXPECT_TRUE(half == (ShownCell{U'\u2588', kLightGrey, kLightGrey, false}) ||
              half == (ShownCell{U'\u2588', kBlue, kBlue, false}))
      << "a block of one colour or the other";
  screen.cell(1, 1) = Cell{0xB0, 0x17};  // the light shade: a quarter of its pixels
  EXPECT_EQ(shownCell(screen, 1, 1, ascii), (ShownCell{U'\u2588', kBlue, kBlue, false}));
  screen.cell(1, 1) = Cell{0xB2, 0x17};  // the dark shade: three quarters
  EXPECT_EQ(shownCell(screen, 1, 1, ascii), (ShownCell{U'\u2588', kLightGrey, kLightGrey, false}));
  // Where the set has the upper half, that is what shows.
  const Repertoire halves = repertoireOf([](char32_t c) { return c < 0x7F || c == U'\u2580'; });
  screen.cell(1, 1) = Cell{0xDF, 0x17};
  EXPECT_EQ(shownCell(screen, 1, 1, halves), (ShownCell{U'\u2580', kLightGrey, kBlue, false}));
}

TEST_F(GraphicsCells, SplitCellsShowOnlyTheBlocksOfTheRepertoire) {
  drawEnvelope();
  const Repertoire latin1 = latin1WithLines();
  // The stamp's top covers the lowest four pixel rows of row 1 (a lower eighth where every
  // block is there): with no block but the full one, the cell is the colour most of it has.
  EXPECT_EQ(shownCell(screen, 1, 66, latin1), (ShownCell{U'\u2588', kDarkGrey, kDarkGrey}));
  // Text on the graphics screen is its character where the set has it, "?" where not.
  paint(2, 3, 0x82, 1, 0);
  EXPECT_EQ(shownCell(screen, 2, 3, latin1), (ShownCell{U'\u00E9', kBlue, kLightGrey}));
  paint(2, 4, 0x01, 1, 0);
  EXPECT_EQ(shownCell(screen, 2, 4, latin1), (ShownCell{U'?', kBlue, kLightGrey}));
  paint(2, 5, 0xCD, 1, 0);
  EXPECT_EQ(shownCell(screen, 2, 5, latin1), (ShownCell{U'\u2500', kBlue, kLightGrey}));
}

}  // namespace
}  // namespace kestrun::platform
