#include <gtest/gtest.h>

#include <functional>

#include "app/main_menu.h"
#include "console/fill_box.h"
#include "console_screen_dump.h"
#include "support/fatal_error.h"

namespace kestrun {
namespace {

using testing::ConsoleRig;
using testing::cursorOf;
using testing::errorCodeOf;
using testing::rowText;
using testing::screenDump;

const std::string k80(80, 'x');

TEST(ConsoleModes, SameModeKeepsEverythingARealChangeResets) {
  ConsoleRig rig;
  Console& c = rig.console;
  c.setColors(7, 1, 3);
  c.moveCursor(3, 4);
  c.printText("kept", false);
  c.setMode(0);
  EXPECT_EQ(rowText(rig.screen(), 3), "   kept");
  EXPECT_EQ(rig.screen().cell(3, 4).attr, 0x17);
  EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(3, 8));
  c.printText("!", false);
  EXPECT_EQ(rig.screen().cell(3, 8).attr, 0x17) << "colours survive a same-mode call";

  // To the graphics screen: cleared, its own defaults.
  c.fillPixels(10, 10, 10, 10, 4);
  c.setMode(9);
  const platform::Screen& s = rig.screen();
  EXPECT_EQ(s.mode, platform::ScreenMode::Graphics);
  EXPECT_EQ(s.foreground, 15);
  EXPECT_EQ(s.pixel(10, 10), 0);
  EXPECT_EQ(rowText(s, 3), "");
  EXPECT_EQ(cursorOf(s), std::make_pair(1, 1));
  c.setColors(1, 7);
  EXPECT_EQ(s.foreground, 1);
  EXPECT_EQ(s.palette[0], 7);
  c.setMode(9);
  EXPECT_EQ(s.palette[0], 7) << "same mode again changes nothing";

  // Back to text: attribute 7 again, the palette back to its default.
  c.setMode(0);
  EXPECT_EQ(s.mode, platform::ScreenMode::Text);
  EXPECT_EQ(s.palette[0], 0);
  c.printText("a", false);
  EXPECT_EQ(s.cell(1, 1).attr, 7);
  EXPECT_EQ(s.cell(2, 1), (platform::Cell{' ', 7}));
}

TEST(ConsoleColors, ColourByteOfTheTextScreen) {
  struct Case {
    std::optional<int> foreground, background, border;
    std::uint8_t attribute;
  };
  // clang-format off
  const Case cases[] = {
      {7, 1, 3, 23},            // the menu: light grey on blue
      {15, 0, std::nullopt, 0x0F},
      {16, 0, std::nullopt, 0x80},   // 16 and above blink
      {31, 7, std::nullopt, 0xFF},
      {4, 9, std::nullopt, 0x14},    // background modulo 8
      {std::nullopt, std::nullopt, 15, 0x07},  // the border alone changes no cell colour
  };
  // clang-format on
  for (const Case& k : cases) {
    ConsoleRig rig;
    rig.console.setColors(k.foreground, k.background, k.border);
    rig.console.clear();
    rig.console.printText("a", false);
    EXPECT_EQ(rig.screen().cell(1, 1).attr, k.attribute);
    EXPECT_EQ(rig.screen().cell(25, 80).attr, k.attribute) << "cleared cells take it too";
  }
  // A value not given keeps its old one.
  ConsoleRig rig;
  rig.console.setColors(7, 1);
  rig.console.setColors(std::nullopt, 2);
  rig.console.printText("a", false);
  EXPECT_EQ(rig.screen().cell(1, 1).attr, 0x27);
  // Text on the screen keeps the colours it was written in.
  rig.console.setColors(14);
  EXPECT_EQ(rig.screen().cell(1, 1).attr, 0x27);
}

TEST(ConsoleErrors, ArgumentsOutOfRangeAreIllegalFunctionCalls) {
  struct Case {
    const char* name;
    bool graphics;
    std::function<void(Console&)> call;
  };
  const Case cases[] = {
      {"mode 1", false, [](Console& c) { c.setMode(1); }},
      {"mode -1", false, [](Console& c) { c.setMode(-1); }},
      {"mode 265", false, [](Console& c) { c.setMode(265); }},
      {"no mode", false, [](Console& c) { c.setMode(std::nullopt); }},
      {"no colour", false, [](Console& c) { c.setColors(std::nullopt); }},
      {"foreground 32", false, [](Console& c) { c.setColors(32); }},
      {"foreground 256", false, [](Console& c) { c.setColors(256); }},
      {"background 16", false, [](Console& c) { c.setColors(7, 16); }},
      {"border 16", false, [](Console& c) { c.setColors(2, 2, 16); }},
      {"background -1", false, [](Console& c) { c.setColors(2, -1); }},
      {"graphics border", true, [](Console& c) { c.setColors(2, 2, 0); }},
      {"graphics foreground 16", true, [](Console& c) { c.setColors(16); }},
      {"graphics background 64", true, [](Console& c) { c.setColors(2, 64); }},
      {"graphics mode 10", true, [](Console& c) { c.setMode(10); }},
      {"row 0", false, [](Console& c) { c.moveCursor(0, 1); }},
      {"row 26", false, [](Console& c) { c.moveCursor(26, 1); }},
      {"row 256", false, [](Console& c) { c.moveCursor(256, std::nullopt); }},
      {"column 0", false, [](Console& c) { c.moveCursor(1, 0); }},
      {"column 81", false, [](Console& c) { c.moveCursor(std::nullopt, 81); }},
      {"column -5", false, [](Console& c) { c.moveCursor(std::nullopt, -5); }},
  };
  for (const Case& k : cases) {
    ConsoleRig rig;
    if (k.graphics) {
      rig.console.setMode(9);
      rig.console.setColors(1, 7);
    } else {
      rig.console.setColors(7, 1);
    }
    rig.console.moveCursor(5, 5);
    EXPECT_EQ(errorCodeOf([&] { k.call(rig.console); }), ErrorCode::IllegalFunctionCall) << k.name;
    // A refused call changes nothing it was asked to change.
    EXPECT_EQ(rig.screen().mode,
              k.graphics ? platform::ScreenMode::Graphics : platform::ScreenMode::Text)
        << k.name;
    EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(5, 5)) << k.name;
    EXPECT_EQ(rig.screen().palette[0], k.graphics ? 7 : 0) << k.name;
    rig.console.printText("a", false);
    EXPECT_EQ(rig.screen().cell(5, 5).attr, k.graphics ? 1 : 0x17) << k.name;
  }
}

TEST(ConsoleErrors, EdgesOfTheRangesAreAccepted) {
  ConsoleRig rig;
  rig.console.moveCursor(25, 80);
  EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(25, 80));
  rig.console.moveCursor(std::nullopt, 1);
  EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(25, 1));
  rig.console.setColors(31, 15, 15);
  rig.console.setMode(9);
  rig.console.setColors(15, 63);
  EXPECT_EQ(rig.screen().palette[0], 63);
  rig.console.setColors(std::nullopt, std::nullopt);  // nothing given: nothing changes
  EXPECT_EQ(rig.screen().foreground, 15);
}

// Text output: where the text lands and where the cursor ends.
struct OutputCase {
  const char* name;
  int row, column;
  std::string text;
  bool raw;  // writeRaw instead of printText
  bool withLineEnd;
  std::vector<std::pair<int, std::string>> rows;  // expected rows (trailing blanks cut)
  std::pair<int, int> cursor;
};

TEST(ConsoleOutput, FitRulePendingWrapAndScrolling) {
  const std::string t39(39, 'b'), t40(40, 'c'), t100(100, 'd');
  // clang-format off
  const OutputCase cases[] = {
      {"80 with line end advances one row", 10, 1, k80, false, true, {{10, k80}, {11, ""}},
       {11, 1}},
      {"80 with line end at row 24 scrolls once", 24, 1, k80, false, true,
       {{23, k80}, {24, ""}, {25, "row 25"}}, {24, 1}},
      {"40 at column 42 starts a row", 6, 42, t40, false, false, {{6, ""}, {7, t40}}, {7, 41}},
      {"39 at column 42 fits, cursor pending", 6, 42, t39, false, false,
       {{6, std::string(41, ' ') + t39}, {7, ""}}, {6, 81}},
      {"empty with line end", 6, 42, "", false, true, {{6, ""}}, {7, 1}},
      {"empty without line end", 6, 42, "", false, false, {{6, ""}}, {6, 42}},
      {"long text from column 1 wraps", 3, 1, t100, false, false,
       {{3, std::string(80, 'd')}, {4, std::string(20, 'd')}}, {4, 21}},
      {"raw writing has no fit rule", 3, 75, "0123456789", true, false,
       {{3, std::string(74, ' ') + "012345"}, {4, "6789"}}, {4, 5}},
      {"fit rule at row 24 scrolls first", 24, 50, t40, false, false,
       {{23, ""}, {24, t40}, {25, "row 25"}}, {24, 41}},
      {"wrapping at row 24 scrolls", 24, 75, "0123456789", true, false,
       {{23, std::string(74, ' ') + "012345"}, {24, "6789"}, {25, "row 25"}}, {24, 5}},
  };
  // clang-format on
  for (const OutputCase& k : cases) {
    ConsoleRig rig;
    rig.console.moveCursor(25, 1);
    rig.console.printText("row 25", false);
    rig.console.moveCursor(k.row, k.column);
    if (k.raw) {
      rig.console.writeRaw(k.text);
    } else {
      rig.console.printText(k.text, k.withLineEnd);
    }
    for (const auto& [row, text] : k.rows) {
      EXPECT_EQ(rowText(rig.screen(), row), text) << k.name << "\n" << screenDump(rig.screen());
    }
    EXPECT_EQ(cursorOf(rig.screen()), k.cursor) << k.name;
  }
}

TEST(ConsoleOutput, PendingWrapResolvesOnTheNextCharacterOrLineEnd) {
  ConsoleRig rig;
  rig.console.moveCursor(5, 1);
  rig.console.writeRaw(k80);
  EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(5, 81));
  EXPECT_EQ(rowText(rig.screen(), 6), "");
  rig.console.writeRaw("y");
  EXPECT_EQ(rowText(rig.screen(), 6), "y");
  EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(6, 2));

  // Any text at the pending column moves to the next row first by the fit rule.
  rig.console.moveCursor(8, 80);
  rig.console.printText("z", false);
  rig.console.printText("w", false);
  EXPECT_EQ(rowText(rig.screen(), 8).back(), 'z');
  EXPECT_EQ(rowText(rig.screen(), 9), "w");
}

TEST(ConsoleOutput, LineEndOnRow25ScrollsTheWindowOnly) {
  ConsoleRig rig;
  rig.console.moveCursor(1, 1);
  rig.console.printText("top", true);
  rig.console.printText("second", false);
  rig.console.moveCursor(25, 10);
  rig.console.printText("bottom", false);
  rig.console.lineEnd();
  EXPECT_EQ(cursorOf(rig.screen()), std::make_pair(24, 1));
  EXPECT_EQ(rowText(rig.screen(), 1), "second");
  EXPECT_EQ(rowText(rig.screen(), 25), "         bottom");
}

TEST(ConsoleOutput, ScrolledInRowTakesTheFillColour) {
  ConsoleRig rig;
  rig.console.setColors(7, 1);
  rig.console.moveCursor(24, 1);
  rig.console.setColors(7, 4);
  rig.console.lineEnd();
  EXPECT_EQ(rig.screen().cell(24, 1), (platform::Cell{' ', 0x47}));
  EXPECT_EQ(rig.screen().cell(23, 1), (platform::Cell{' ', 7}));
}

struct ControlCase {
  const char* name;
  int row, column;
  std::string text;
  std::vector<std::pair<int, std::string>> rows;
  std::pair<int, int> cursor;
  int beeps;
};

TEST(ConsoleOutput, ControlCharacters) {
  // clang-format off
  const ControlCase cases[] = {
      {"bell", 5, 5, "a\ab", {{5, "    ab"}}, {5, 7}, 1},
      {"tab to column 9", 5, 1, "A\tB", {{5, "A       B"}}, {5, 10}, 0},
      {"tab at a tab column writes 8 blanks", 5, 9, "\tB", {{5, std::string(16, ' ') + "B"}},
       {5, 18}, 0},
      {"tab at column 80 stops pending", 5, 80, "\t", {{5, ""}, {6, ""}}, {5, 81}, 0},
      {"line feed and carriage return", 5, 5, "a\nb\rc", {{5, "    a"}, {6, "b"}, {7, "c"}},
       {7, 2}, 0},
      {"home", 5, 5, "a\vb", {{1, "b"}, {5, "    a"}}, {1, 2}, 0},
      {"form feed clears", 5, 5, "a\fb", {{1, "b"}, {5, ""}}, {1, 2}, 0},
      {"right", 5, 5, "a\x1c" "b", {{5, "    a b"}}, {5, 8}, 0},
      {"right at column 80", 5, 80, "\x1c", {}, {6, 1}, 0},
      {"left", 5, 5, "ab\x1d" "c", {{5, "    ac"}}, {5, 7}, 0},
      {"left at column 1", 5, 1, "\x1d", {}, {4, 80}, 0},
      {"up and down", 5, 5, "\x1e\x1e\x1f", {}, {4, 5}, 0},
      {"up at row 1 stays", 1, 5, "\x1e", {}, {1, 5}, 0},
      {"down at row 24 does not scroll", 24, 5, "x\x1f", {{24, "    x"}}, {24, 6}, 0},
      {"other controls are glyphs", 5, 1, "\x01\x1b\x7f\x1a\x08", {{5, "\x01\x1b\x7f\x1a\x08"}},
       {5, 6}, 0},
  };
  // clang-format on
  for (const ControlCase& k : cases) {
    ConsoleRig rig;
    rig.console.moveCursor(k.row, k.column);
    rig.console.writeRaw(k.text);
    for (const auto& [row, text] : k.rows) {
      EXPECT_EQ(rowText(rig.screen(), row), text) << k.name << "\n" << screenDump(rig.screen());
    }
    EXPECT_EQ(cursorOf(rig.screen()), k.cursor) << k.name;
    EXPECT_EQ(rig.display.beeps, k.beeps) << k.name;
  }
}

TEST(ConsoleOutput, GraphicsScreenScrollsPixelsAndKeepsRow25) {
  ConsoleRig rig;
  rig.console.setMode(9);
  rig.console.setColors(1, 7);
  const platform::Screen& s = rig.console.screen();
  rig.console.fillPixels(300, 14, 300, 14, 5);    // row 2, right of the text written there
  rig.console.fillPixels(300, 323, 300, 323, 6);  // row 24
  rig.console.fillPixels(300, 340, 300, 340, 3);  // row 25
  rig.console.moveCursor(2, 1);
  rig.console.printText("hello", false);
  rig.console.moveCursor(24, 1);
  rig.console.lineEnd();
  EXPECT_EQ(s.pixel(300, 0), 5);
  EXPECT_EQ(s.pixel(300, 309), 6);
  EXPECT_EQ(s.pixel(300, 323), 0);
  EXPECT_EQ(s.pixel(300, 340), 3);
  EXPECT_EQ(rowText(s, 1), "hello");
  EXPECT_EQ(s.cell(1, 1).attr, 1) << "graphics cells remember the text's foreground";

  rig.console.clear();
  EXPECT_EQ(s.pixel(300, 340), 0);
  EXPECT_EQ(rowText(s, 1), "");
  EXPECT_EQ(cursorOf(s), std::make_pair(1, 1));
}

TEST(ConsoleOutput, SystemOutputTakesCarriageReturnLineFeedAndBell) {
  ConsoleRig rig;
  rig.console.moveCursor(24, 72);
  rig.console.writeSystem("ab\x07\t*Break*\r\nHit any key");
  const platform::Screen& s = rig.screen();
  // "ab", the tab as a glyph, "*Break*" wrapping at column 80 by the pending rule.
  EXPECT_EQ(rowText(s, 22), std::string(71, ' ') + "ab\t*Break");
  EXPECT_EQ(rowText(s, 23), "*");
  EXPECT_EQ(rowText(s, 24), "Hit any key");
  EXPECT_EQ(cursorOf(s), std::make_pair(24, 12));
  EXPECT_EQ(rig.display.beeps, 1);
}

// Every way the console writes is handed to the display as a change: a display that copies
// only the changes it is given ends up with the console's screen, pixels and cursor included.
TEST(ConsoleChanges, EveryWriteReachesTheDisplayAndAKeyOnlyItsCell) {
  ConsoleRig rig;
  Console& c = rig.console;
  // clang-format off
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"menu colours and clear", [&] { c.setColors(7, 1, 3); c.clear(); }},
      {"a text that fits", [&] { c.moveCursor(5, 28); c.printText("MAIN MENU", true); }},
      {"a text that wraps", [&] { c.moveCursor(7, 70); c.writeRaw(std::string(30, 'w')); }},
      {"control characters", [&] { c.moveCursor(9, 1); c.writeRaw("a	b" "c"); }},
      {"a text on the bottom row", [&] { c.moveCursor(24, 40); c.printText("last", false); }},
      {"a scroll", [&] { c.moveCursor(24, 1); c.lineEnd(); }},
      {"system output", [&] { c.writeSystem("\r\nFile not found\r\n"); }},
      {"the graphics screen", [&] { c.setMode(platform::ScreenMode::Graphics); }},
      {"a box", [&] { fillBox(c, 3, 5, 100, 60, 8); }},
      {"text over the box", [&] { c.moveCursor(2, 2); c.printText("Kay", false); }},
      {"the background colour", [&] { c.setColors(1, 7); }},
      {"graphics text on the bottom row", [&] { c.moveCursor(24, 60); c.writeRaw("end"); }},
      {"a graphics scroll", [&] { c.moveCursor(24, 1); c.lineEnd(); }},
      {"back to text", [&] { c.setMode(platform::ScreenMode::Text); c.writeRaw("x"); }},
  };
  // clang-format on
  for (const auto& [name, step] : steps) {
    step();
    c.present();
    const platform::Screen& shown = rig.display.last;
    const platform::Screen& model = c.screen();
    EXPECT_EQ(shown.mode, model.mode) << name;
    EXPECT_TRUE(shown.cells == model.cells) << name << "\n" << screenDump(shown);
    EXPECT_TRUE(shown.pixels == model.pixels || !model.graphics()) << name;
    EXPECT_EQ(shown.palette, model.palette) << name;
    EXPECT_EQ(shown.cursor, model.cursor) << name;
  }

  // An entry: each key hands over the cells it changed and the cursor, nothing more.
  std::vector<platform::ScreenChanges> handed;
  rig.keys.onEmpty = [&] {
    handed.push_back(rig.display.lastChanges);
    if (handed.size() == 1) rig.keys.type("7");
    else if (handed.size() == 2) rig.keys.press(platform::Key::character(8));
    else rig.keys.type("\r");
  };
  (void)readMenuChoice(c);
  ASSERT_EQ(handed.size(), 3u);
  for (std::size_t i = 1; i < handed.size(); ++i) {
    for (int row = 1; row <= 25; ++row) {
      const auto span = handed[i].rows[static_cast<std::size_t>(row - 1)];
      if (row == 22) {
        EXPECT_EQ(span.first, 40) << i;
        EXPECT_EQ(span.last, 40) << i;
      } else {
        EXPECT_TRUE(span.empty()) << i << " row " << row;
      }
    }
    EXPECT_TRUE(handed[i].cursor);
  }
}

}  // namespace
}  // namespace kestrun
