#include "platform/linux/graphics_cells.h"

#include <gtest/gtest.h>

#include "envelope/fill_box.h"
#include "platform/font.h"
#include "platform/memory/memory_platform.h"

namespace kestrun::platform {
namespace {

constexpr Rgb kBlue = egaColor(1);
constexpr Rgb kLightGrey = egaColor(7);
constexpr Rgb kDarkGrey = egaColor(56);

// The preview's picture: light grey background, the dark grey envelope, the blue stamp.
class GraphicsCells : public ::testing::Test {
 protected:
  GraphicsCells() : console(platform.display(), platform.keyboard()) {
    console.screen().mode = 9;
    console.screen().palette[0] = 7;
  }

  void drawEnvelope() {
    fillBox(console, 0, 0, 600, 250, 8);
    fillBox(console, 590, 10, 520, 60, 1);
  }

  // Paints a character as the console does: glyph pixels in one attribute, the rest in another.
  void paint(int row, int column, std::uint8_t ch, std::uint8_t fg, std::uint8_t bg) {
    const auto& glyph = glyph8x14(ch);
    for (int y = 0; y < 14; ++y) {
      for (int x = 0; x < 8; ++x) {
        screen().pixel((column - 1) * 8 + x, (row - 1) * 14 + y) =
            (glyph[y] & (0x80 >> x)) ? fg : bg;
      }
    }
    screen().cell(row, column) = Cell{ch, fg};
  }

  Screen& screen() { return console.screen(); }
  TerminalCell at(int row, int column) { return graphicsCell(screen(), row, column); }

  MemoryPlatform platform;
  kestrun::Console console;
};

TEST_F(GraphicsCells, UniformCellsAreBlanksInTheirColour) {
  drawEnvelope();
  screen().cell(10, 10) = Cell{'K', 1};  // printed once, then covered by the envelope
  EXPECT_EQ(at(10, 10), (TerminalCell{U' ', kDarkGrey, kDarkGrey}));
  EXPECT_EQ(at(25, 1), (TerminalCell{U' ', kLightGrey, kLightGrey}));
  EXPECT_EQ(at(3, 70), (TerminalCell{U' ', kBlue, kBlue}));  // inside the stamp

  // Attributes that show the same colour look the same.
  screen().palette[3] = 7;
  fillBox(console, 0, 336, 3, 349, 3);
  EXPECT_EQ(at(25, 1), (TerminalCell{U' ', kLightGrey, kLightGrey}));
}

TEST_F(GraphicsCells, GlyphCellsShowTheirCharacter) {
  drawEnvelope();
  paint(2, 3, 'K', 1, 0);
  EXPECT_EQ(at(2, 3), (TerminalCell{U'K', kBlue, kLightGrey}));
  paint(4, 3, 0x01, 0, 8);  // inverted colours, a control-code glyph
  EXPECT_EQ(at(4, 3), (TerminalCell{U'\u263A', kLightGrey, kDarkGrey}));
  paint(6, 3, 0xC9, 1, 0);  // box drawing
  EXPECT_EQ(at(6, 3), (TerminalCell{U'\u2554', kBlue, kLightGrey}));

  // A hint that no longer matches the pixels is not shown.
  paint(8, 3, 'X', 1, 0);
  screen().cell(8, 3).ch = 'K';
  EXPECT_NE(at(8, 3).ch, U'K');
  EXPECT_NE(at(8, 3).ch, U'X');
}

TEST_F(GraphicsCells, SplitCellsShowTheClosestBlockElement) {
  struct Case {
    int x1, y1, x2, y2;  // blue box inside cell (1, 1) over the light grey background
    char32_t ch;
  };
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
  for (const Case& c : cases) {
    fillBox(console, 0, 0, 7, 13, 0);
    fillBox(console, c.x1, c.y1, c.x2, c.y2, 1);
    EXPECT_EQ(at(1, 1), (TerminalCell{c.ch, kBlue, kLightGrey}))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }

  // Two and three quadrants.
  fillBox(console, 0, 0, 7, 13, 0);
  fillBox(console, 0, 0, 3, 6, 1);
  fillBox(console, 4, 7, 7, 13, 1);
  EXPECT_EQ(at(1, 1), (TerminalCell{U'\u259A', kBlue, kLightGrey}));
  fillBox(console, 0, 7, 3, 13, 1);
  EXPECT_EQ(at(1, 1), (TerminalCell{U'\u2599', kBlue, kLightGrey}));
}

// The envelope ends at x 600 and y 250 and the stamp spans x 520 to 590 and y 10 to 60:
// none of them on a cell boundary.
TEST_F(GraphicsCells, EdgesOfTheEnvelopeAndTheStampInsideCells) {
  drawEnvelope();
  // x 600..607: only column 600 is envelope.
  EXPECT_EQ(at(1, 76), (TerminalCell{U'\u258F', kDarkGrey, kLightGrey}));
  // ... and in row 18 (y 238..251) its last pixel row is background: one pixel off.
  EXPECT_EQ(at(18, 76), (TerminalCell{U'\u258F', kDarkGrey, kLightGrey}));
  // y 238..251 across the envelope: the bottom pixel row is background, the nearest element
  // is the full block.
  EXPECT_EQ(at(18, 10), (TerminalCell{U'\u2588', kDarkGrey, kDarkGrey}));
  // The stamp's top at y 10 covers the lowest four pixel rows of row 1.
  EXPECT_EQ(at(1, 66), (TerminalCell{U'\u2581', kBlue, kDarkGrey}));
  EXPECT_EQ(at(1, 74), (TerminalCell{U'\u2581', kBlue, kDarkGrey}));
  // Its bottom at y 60 covers the top five pixel rows of row 5 (y 56..69).
  EXPECT_EQ(at(5, 66), (TerminalCell{U'\u2580', kBlue, kDarkGrey}));
  EXPECT_EQ(at(5, 74), (TerminalCell{U'\u2580', kBlue, kDarkGrey}));
  // Its right edge at x 590 leaves x 591 of column 74 dark grey.
  EXPECT_EQ(at(3, 74), (TerminalCell{U'\u2588', kBlue, kBlue}));
}

}  // namespace
}  // namespace kestrun::platform
