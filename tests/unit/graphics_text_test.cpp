#include <gtest/gtest.h>

#include <string>

#include "console/fill_box.h"
#include "console_screen_dump.h"
#include "graphics_pixels.h"

namespace kestrun {
namespace {

using testing::attributesOfCell;
using testing::cellShows;
using testing::ConsoleRig;
using testing::rowText;
using testing::textShows;
using Attrs = std::set<std::uint8_t>;

// The graphics screen as the program uses it: blue text, light grey background, and a dark
// grey box under everything so that painted cells stand out.
struct GraphicsRig : ConsoleRig {
  GraphicsRig() {
    console.setMode(9);
    console.setColors(1, 7);
    fillBox(console, 0, 0, 639, 349, 8);
  }
};

TEST(GraphicsText, EachCellIsPaintedWholeGlyphInForegroundRestInAttributeZero) {
  GraphicsRig rig;
  // Glyphs with set and clear pixels both, else the check below could not tell them apart.
  ASSERT_EQ(attributesOfCell(rig.screen(), 1, 1), Attrs{8});
  rig.console.moveCursor(3, 5);
  rig.console.printText("Hg \x01", false);
  const platform::Screen& s = rig.screen();
  EXPECT_TRUE(textShows(s, 3, 5, "Hg \x01", 1));
  EXPECT_EQ(attributesOfCell(s, 3, 7), Attrs{0}) << "a blank paints a light grey cell";
  EXPECT_EQ(attributesOfCell(s, 3, 5), (Attrs{0, 1}));
  // Nothing outside the cells written changes.
  EXPECT_EQ(attributesOfCell(s, 3, 4), Attrs{8});
  EXPECT_EQ(attributesOfCell(s, 3, 9), Attrs{8});
  EXPECT_EQ(attributesOfCell(s, 2, 5), Attrs{8});
  EXPECT_EQ(attributesOfCell(s, 4, 5), Attrs{8});
  // The cells keep what was printed in them, in the foreground attribute.
  EXPECT_EQ(s.cell(3, 5), (platform::Cell{'H', 1}));
  EXPECT_EQ(s.cell(3, 8), (platform::Cell{1, 1}));
}

TEST(GraphicsText, ForegroundFollowsTheColourCallAndTheModeDefault) {
  ConsoleRig rig;
  rig.console.setMode(9);
  rig.console.printText("A", false);  // the mode's default foreground, 15
  EXPECT_TRUE(cellShows(rig.screen(), 1, 1, 'A', 15));
  rig.console.setColors(12);
  EXPECT_EQ(rig.screen().foreground, 12) << "the displays draw the cursor with it";
  EXPECT_EQ(rig.screen().palette[0], 0) << "a foreground alone leaves the background";
  rig.console.printText("B", false);
  EXPECT_TRUE(cellShows(rig.screen(), 1, 2, 'B', 12));
  EXPECT_TRUE(cellShows(rig.screen(), 1, 1, 'A', 15)) << "text already written keeps its colour";
  EXPECT_EQ(rig.screen().cell(1, 2).attr, 12);
}

// Text that does not fit the row, or holds control characters, goes character by character;
// it is painted the same way.
TEST(GraphicsText, WrappedTextTabsAndEntryEchoArePaintedToo) {
  GraphicsRig rig;
  rig.console.moveCursor(10, 78);
  rig.console.writeRaw("abcde\tZ");
  const platform::Screen& s = rig.screen();
  EXPECT_TRUE(textShows(s, 10, 78, "abc", 1));
  EXPECT_TRUE(textShows(s, 11, 1, "de", 1));
  EXPECT_TRUE(textShows(s, 11, 3, "      Z", 1)) << "the tab blanks up to column 9";

  rig.keys.type("7x\b\r");
  rig.console.moveCursor(20, 2);
  EXPECT_EQ(rig.console.readNumber("N:", false), 7.0f);
  EXPECT_TRUE(textShows(s, 20, 2, "N:7 ", 1)) << "the rubbed-out cell is painted blank";
}

TEST(GraphicsText, ScrollMovesPaintedCellsUpAndFillsRow24WithAttributeZero) {
  GraphicsRig rig;
  rig.console.moveCursor(25, 1);
  rig.console.printText("row 25", false);
  rig.console.moveCursor(24, 1);
  rig.console.printText("bottom", true);  // the line end on row 24 scrolls
  const platform::Screen& s = rig.screen();
  EXPECT_TRUE(textShows(s, 23, 1, "bottom", 1));
  EXPECT_EQ(attributesOfCell(s, 23, 7), Attrs{8}) << "the fill moves up with the text";
  EXPECT_EQ(testing::attributesOfRow(s, 24), Attrs{0});
  EXPECT_TRUE(textShows(s, 25, 1, "row 25", 1)) << "row 25 never scrolls";
  EXPECT_EQ(rowText(s, 23), "bottom");
  EXPECT_EQ(rowText(s, 24), "");
  EXPECT_EQ(s.cell(24, 1), (platform::Cell{' ', 0}));
}

}  // namespace
}  // namespace kestrun
