#include "platform/linux/terminal_display.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "../e2e/tmux_session.h"

namespace kestrun::platform {
namespace {

struct Recorder {
  std::string bytes;
  TerminalDisplay::Writer writer() {
    return [this](std::string_view b) { bytes.append(b); };
  }
  std::string take() { return std::exchange(bytes, {}); }
};

TerminalStrings strings() {
  TerminalStrings s;
  s.underlineCursor = "\x1b[3 q";
  s.blockCursor = "\x1b[1 q";
  return s;
}

void write(Screen& screen, int row, int column, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    screen.cell(row, column++) = Cell{static_cast<std::uint8_t>(c), attr};
  }
}

// A screen of text in two colours: the menu's light grey on blue and a yellow title.
Screen twoColourScreen() {
  Screen screen;
  for (Cell& c : screen.cells) c = Cell{' ', 0x17};
  for (int row = 1; row <= 25; ++row) write(screen, row, 1, std::string(80, 'a' + row % 26), 0x17);
  write(screen, 2, 20, "K E S T R U N", 0x1E);
  return screen;
}

TEST(TerminalDisplay, EchoOfOneTypedCharacterIsTiny) {
  Recorder out;
  TerminalDisplay display(strings(), ColorDepth::TrueColor, out.writer());
  Screen screen = twoColourScreen();
  screen.cursorVisible = true;
  screen.cursorRow = 22;
  screen.cursorColumn = 40;
  display.present(screen);
  const std::string full = out.take();
  EXPECT_LT(full.size(), 4096u);

  // Typing one character at the cursor: the cell and the cursor move one on.
  screen.cell(22, 40) = Cell{'6', 0x17};
  screen.cursorColumn = 41;
  display.present(screen);
  EXPECT_EQ(out.take(), "6");

  display.present(screen);
  EXPECT_EQ(out.take(), "") << "nothing changed, nothing sent";
}

TEST(TerminalDisplay, ChangesFarApartAddressTheCursorAndColours) {
  Recorder out;
  TerminalDisplay display(strings(), ColorDepth::TrueColor, out.writer());
  Screen screen = twoColourScreen();
  display.present(screen);
  out.take();
  screen.cell(5, 10) = Cell{'X', 0x17};
  screen.cell(20, 70) = Cell{'Y', 0x4F};  // white on red
  display.present(screen);
  const std::string bytes = out.take();
  EXPECT_NE(bytes.find("\x1b[5;10HX"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\x1b[20;70H"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("38;2;255;255;255;48;2;170;0;0m"), std::string::npos) << bytes;
  EXPECT_LT(bytes.size(), 60u);
}

TEST(TerminalDisplay, ColoursInEachDepth) {
  struct Depth {
    ColorDepth depth;
    const char* lightGreyOnBlue;
    const char* blinkingLightBlueOnBrown;
  } table[] = {
      {ColorDepth::TrueColor, "0;38;2;170;170;170;48;2;0;0;170m", "5;38;2;85;85;255;48;2;170;85;0m"},
      {ColorDepth::Palette256, "0;38;5;248;48;5;19m", "5;38;5;63;48;5;130m"},
      {ColorDepth::Sixteen, "0;37;44m", "5;94;43m"},
  };
  for (const Depth& d : table) {
    Recorder out;
    TerminalDisplay display(strings(), d.depth, out.writer());
    Screen screen;
    for (Cell& c : screen.cells) c = Cell{' ', 0x17};
    screen.cell(1, 2) = Cell{'B', 0x80 | 0x60 | 9};
    display.present(screen);
    const std::string bytes = out.take();
    EXPECT_NE(bytes.find(d.lightGreyOnBlue), std::string::npos) << bytes.substr(0, 80);
    EXPECT_NE(bytes.find(d.blinkingLightBlueOnBrown), std::string::npos) << bytes.substr(0, 80);
  }
}

TEST(TerminalDisplay, NearestColoursOfTheSmallerTables) {
  EXPECT_EQ(nearest256(Rgb{0, 0, 0}), 16);
  EXPECT_EQ(nearest256(Rgb{255, 255, 255}), 231);
  EXPECT_EQ(nearest256(Rgb{0x55, 0x55, 0x55}), 240);  // a grey of the ramp
  EXPECT_EQ(nearest256(Rgb{0xAA, 0x55, 0x00}), 130);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(nearest16(textColor(i)), i);
  EXPECT_EQ(nearest16(egaColor(20)), 6);  // brown, as on the text screen
}

TEST(TerminalDisplay, CodePage437GlyphsAndBlanks) {
  Recorder out;
  TerminalDisplay display(strings(), ColorDepth::TrueColor, out.writer());
  Screen screen;
  display.present(screen);
  out.take();
  screen.cell(1, 1).ch = 1;
  screen.cell(1, 2).ch = 127;
  screen.cell(1, 3).ch = 0xDB;
  screen.cell(1, 4).ch = 'z';
  display.present(screen);
  EXPECT_EQ(out.take(), "\x1b[1H\xe2\x98\xba\xe2\x8c\x82\xe2\x96\x88z");
  screen.cell(1, 1).ch = 0;
  screen.cell(1, 2).ch = 255;
  display.present(screen);
  EXPECT_EQ(out.take(), "\x1b[1H  ");
}

TEST(TerminalDisplay, CursorShownOnlyWhileAnEntryWaitsInItsShape) {
  Recorder out;
  TerminalDisplay display(strings(), ColorDepth::TrueColor, out.writer());
  Screen screen;
  display.present(screen);
  out.take();

  screen.cursorVisible = true;
  screen.cursorRow = 10;
  screen.cursorColumn = 5;
  display.present(screen);
  EXPECT_EQ(out.take(), "\x1b[10;5H\x1b[?25h\x1b[3 q");
  screen.insertCursor = true;
  display.present(screen);
  EXPECT_EQ(out.take(), "\x1b[1 q");
  screen.cursorVisible = false;
  display.present(screen);
  EXPECT_EQ(out.take(), "\x1b[?25l");
}

TEST(TerminalDisplay, ResizeDrawsEverythingAgainAndSmallWindowsShowANotice) {
  Recorder out;
  TerminalDisplay display(strings(), ColorDepth::TrueColor, out.writer());
  Screen screen = twoColourScreen();
  screen.cursorVisible = true;
  screen.cursorRow = 25;
  display.present(screen);
  const std::string first = out.take();

  display.resize(30, 100);
  EXPECT_EQ(out.take(), first) << "the same full drawing at the new size";

  display.resize(24, 80);  // row 25 does not fit: its cells and the cursor there are not sent
  const std::string short24 = out.take();
  EXPECT_EQ(short24.find("\x1b[25H"), std::string::npos);
  EXPECT_NE(short24.find("\x1b[24H"), std::string::npos);
  EXPECT_EQ(short24.find("\x1b[?25h"), std::string::npos);

  display.resize(20, 60);
  const std::string notice = out.take();
  EXPECT_NE(notice.find("KESTRUN needs a window"), std::string::npos);
  EXPECT_EQ(notice.find("aaaa"), std::string::npos);
  screen.cell(3, 3).ch = 'Q';
  display.present(screen);
  EXPECT_EQ(out.take(), "") << "the program goes on; nothing is drawn";

  display.resize(25, 80);
  const std::string back = out.take();
  EXPECT_NE(back.find("\x1b[3HddQddd"), std::string::npos);
  EXPECT_NE(back.find("\x1b[25H"), std::string::npos);
}

TEST(TerminalDisplay, GraphicsScreenCellsThroughThePainter) {
  Recorder out;
  TerminalDisplay display(strings(), ColorDepth::TrueColor, out.writer());
  Screen screen;
  screen.mode = 9;
  screen.palette[0] = 7;  // background light grey
  screen.cell(1, 1) = Cell{'E', 1};
  display.present(screen);
  EXPECT_NE(out.take().find("38;2;0;0;170;48;2;170;170;170mE"), std::string::npos);

  display.setPainter([](const Screen&, int row, int column) {
    ShownCell c;
    c.ch = (row == 1 && column == 1) ? U'\u2580' : U' ';
    c.foreground = Rgb{1, 2, 3};
    return c;
  });
  display.present(screen);
  EXPECT_NE(out.take().find("38;2;1;2;3"), std::string::npos);
}

// The bytes sent for a series of frames, shown in a real terminal, give the last frame.
TEST(TerminalDisplay, FramesShownInARealTerminalMatchTheModel) {
  kestrun::testing::TempDirectory dir;
  const auto file = dir.path() / "frames.bin";
  Recorder out;
  TerminalDisplay display(strings(), ColorDepth::TrueColor, out.writer());
  Screen screen = twoColourScreen();
  display.present(screen);
  write(screen, 22, 20, "ENTER CHOICE (1-6): ", 0x17);
  display.present(screen);
  write(screen, 22, 40, "12", 0x17);
  display.present(screen);
  write(screen, 7, 78, "\x01\xdbZ", 0x4E);
  screen.cell(25, 80) = Cell{'#', 0x1F};
  display.present(screen);
  std::ofstream(file, std::ios::binary) << out.take();

  kestrun::testing::TmuxSession tmux("stty raw -echo; cat " + file.string() + "; exec sleep 60");
  ASSERT_TRUE(tmux.waitForText("ENTER CHOICE (1-6): 12"));
  ASSERT_TRUE(kestrun::testing::waitUntil([&] { return tmux.capture().find('#') != std::string::npos; }));
  const std::string shown = tmux.capture();
  std::string expected;
  for (int row = 1; row <= 25; ++row) {
    std::string line;
    for (int column = 1; column <= 80; ++column) {
      const std::uint8_t c = screen.cell(row, column).ch;
      if (c == 1) line += "\xe2\x98\xba";
      else if (c == 0xDB) line += "\xe2\x96\x88";
      else line += static_cast<char>(c);
    }
    expected += line + "\n";
  }
  EXPECT_EQ(shown, expected);
  const std::string colours = tmux.capture(true);
  EXPECT_NE(colours.find("38;2;255;255;85"), std::string::npos);  // yellow on red
}

}  // namespace
}  // namespace kestrun::platform
