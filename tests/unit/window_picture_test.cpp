#include "platform/picture/screen_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "console_screen_dump.h"
#include "platform/font.h"

namespace kestrun::platform {
namespace {

using kestrun::testing::ConsoleRig;

constexpr Rgb kBlack{0x00, 0x00, 0x00};
constexpr Rgb kBlue{0x00, 0x00, 0xAA};
constexpr Rgb kLightGrey{0xAA, 0xAA, 0xAA};
constexpr Rgb kYellow{0xFF, 0xFF, 0x55};

// The text screen of the window: the console's own output in the menu's colours.
ConsoleRig menuColours() {
  ConsoleRig rig;
  rig.console.setMode(0);
  rig.console.setColors(7, 1, 3);
  rig.console.clear();
  return rig;
}

// Whether pixel column x (0..8) of glyph row y shows the foreground.
bool expectedOn(std::uint8_t ch, int x, int y) {
  const auto& glyph = glyph8x16(ch);
  if (x < 8) return glyph[y] & (0x80 >> x);
  return ch >= 192 && ch <= 223 && (glyph[y] & 0x01);
}

TEST(WindowPicture, TextCellsAreNineByEightGlyphsAndTheNinthColumnJoinsOnlyLineDrawing) {
  ConsoleRig rig = menuColours();
  // Bytes at both ends of the line-drawing range and a few outside it: a letter, a vertical
  // line (179, outside the range, so its ninth column stays blank), a full block inside it.
  const std::string bytes = {'A', '\xB3', '\xBF', '\xC0', '\xC4', '\xDB', '\xDF', '\xE0'};
  rig.console.moveCursor(3, 10);
  rig.console.printText(bytes, false);
  const Picture picture = drawScreen(rig.screen(), TextCells::Vga9x16);
  ASSERT_EQ(picture.width, 720);
  ASSERT_EQ(picture.height, 400);

  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto ch = static_cast<std::uint8_t>(bytes[i]);
    const int left = (10 + static_cast<int>(i) - 1) * 9;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        ASSERT_EQ(picture.at(left + x, 2 * 16 + y), expectedOn(ch, x, y) ? kLightGrey : kBlue)
            << "byte " << int(ch) << " x " << x << " y " << y;
      }
    }
  }
  // A horizontal line runs on through the ninth column; a letter's ninth column is blank.
  EXPECT_EQ(picture.at(13 * 9 + 8, 2 * 16 + 7), kLightGrey);  // 196 at column 14
  EXPECT_EQ(picture.at(0, 0), kBlue);
  EXPECT_EQ(picture.at(719, 399), kBlue);
}

TEST(WindowPicture, BlinkingCellsShowOnlyTheirBackgroundInTheHiddenPhase) {
  ConsoleRig rig = menuColours();
  rig.console.moveCursor(1, 1);
  rig.console.setColors(30, 1);  // yellow, blinking
  rig.console.printText("\xDB", false);
  rig.console.setColors(14, 1);  // the same without blinking
  rig.console.printText("\xDB", false);

  const Picture shown = drawScreen(rig.screen(), TextCells::Vga9x16, {true, true});
  const Picture hidden = drawScreen(rig.screen(), TextCells::Vga9x16, {false, true});
  EXPECT_EQ(shown.at(4, 8), kYellow);
  EXPECT_EQ(hidden.at(4, 8), kBlue);
  EXPECT_EQ(hidden.at(9 + 4, 8), kYellow);
  EXPECT_TRUE(anyBlinkingCell(rig.screen()));
  // The 8x14 pictures of a terminal run show the same cell in its visible phase.
  EXPECT_EQ(drawScreen(rig.screen(), TextCells::Ega8x14).at(4, 7), kYellow);

  rig.console.clear();
  EXPECT_FALSE(anyBlinkingCell(rig.screen()));
}

// The cursor as the entry shows it while it waits: the screens are caught at each wait.
TEST(WindowPicture, TextCursorIsTheLastTwoRowsOrInInsertModeTheLowerHalfAndBlinks) {
  ConsoleRig rig = menuColours();
  std::vector<Screen> waits;
  const std::vector<Key> keys{Key::character('7'), Key::named(KeyName::Insert), Key::character(13)};
  rig.keys.onEmpty = [&] {
    waits.push_back(rig.display.last);
    if (waits.size() <= keys.size()) rig.keys.press(keys[waits.size() - 1]);
  };
  rig.console.moveCursor(22, 20);
  (void)rig.console.readNumber("ENTER CHOICE (1-6): ", false);
  ASSERT_GE(waits.size(), 3u);

  struct Case {
    std::size_t wait;
    BlinkPhase phase;
    int firstCursorRow;  // 16: none
  };
  const Case cases[] = {{1, {true, true}, 14}, {2, {true, true}, 8}, {2, {true, false}, 16}};
  for (const Case& c : cases) {
    const Screen& screen = waits[c.wait];
    const Picture picture = drawScreen(screen, TextCells::Vga9x16, c.phase);
    // After the prompt and one typed character: row 22, column 41.
    const int left = 40 * 9, top = 21 * 16;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x) {
        const bool cursor = y >= c.firstCursorRow;
        ASSERT_EQ(picture.at(left + x, top + y), cursor ? kLightGrey : kBlue)
            << "wait " << c.wait << " x " << x << " y " << y;
      }
    }
  }
}

TEST(WindowPicture, CursorInThePendingWrapColumnShowsOnColumnEighty) {
  Screen screen;
  screen.cursor.visible = true;
  screen.cursor.row = 4;
  screen.cursor.column = 81;
  screen.cell(4, 80) = Cell{' ', 0x1E};
  const Picture picture = drawScreen(screen, TextCells::Vga9x16);
  EXPECT_EQ(picture.at(719, 3 * 16 + 15), kYellow);
  EXPECT_EQ(picture.at(711, 3 * 16 + 15), kYellow);
  EXPECT_EQ(picture.at(710, 3 * 16 + 15), kBlack);
}

// The graphics screen's cursor is the program's own, drawn by exclusive-or: it is the same
// in both phases, and the screen keeps its 640x350 pixels in the window.
TEST(WindowPicture, GraphicsScreenIsItsPixelsWithASteadyCursor) {
  ConsoleRig rig;
  rig.console.setMode(9);
  rig.console.setColors(1, 7);
  rig.console.clear();
  Screen screen = rig.screen();
  screen.cursor.visible = true;
  screen.cursor.row = 20;
  screen.cursor.column = 25;
  for (bool insert : {false, true}) {
    screen.cursor.insert = insert;
    const Picture on = drawScreen(screen, TextCells::Vga9x16, {true, true});
    const Picture off = drawScreen(screen, TextCells::Vga9x16, {false, false});
    ASSERT_EQ(on.width, 640);
    ASSERT_EQ(on.height, 350);
    EXPECT_EQ(on.pixels, off.pixels);
    const int x = 24 * 8, y = 19 * 14;
    // Light grey (attribute 0) exclusive-or blue (1) is attribute 1: blue.
    EXPECT_EQ(on.at(x, y), insert ? kLightGrey : kBlue);
    EXPECT_EQ(on.at(x + 7, y + 13), kBlue);
    EXPECT_EQ(on.at(x + 8, y + 13), kLightGrey);
  }
}

// Drawing only the changed cells gives the same picture as drawing the whole screen again.
TEST(WindowPicture, RedrawnCellsMatchAWholeNewPicture) {
  for (TextCells cells : {TextCells::Vga9x16, TextCells::Ega8x14}) {
    for (int mode : {0, 9}) {
      ConsoleRig rig;
      rig.console.setMode(mode);
      rig.console.setColors(mode == 0 ? 14 : 1, mode == 0 ? 4 : 7);
      rig.console.clear();
      Picture picture = drawScreen(rig.screen(), cells);
      rig.console.moveCursor(7, 78);
      rig.console.writeRaw("edge");  // columns 78 to 80 of row 7, then row 8
      Screen screen = rig.console.screen();
      screen.cursor.visible = true;
      drawCells(screen, cells, {}, 7, 78, 80, picture);
      drawCells(screen, cells, {}, 8, 1, 2, picture);
      const Picture whole = drawScreen(screen, cells);
      EXPECT_EQ(picture.pixels, whole.pixels) << "mode " << mode;
      const bool nineDots = mode == 0 && cells == TextCells::Vga9x16;
      const PictureRect expected =
          nineDots ? PictureRect{693, 96, 27, 16} : PictureRect{616, 84, 24, 14};
      EXPECT_EQ(cellsRect(screen, cells, 7, 78, 80), expected);
    }
  }
}

}  // namespace
}  // namespace kestrun::platform
