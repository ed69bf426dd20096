// Every screen of the built program as a real terminal (tmux) shows it, for each TERM the
// program meets, against the program's own picture of its screen (KESTRUN_SCREENSHOTS): each
// cell as the terminal can show it (the character, or the block element closest to the
// pixels, in the terminal's nearest colours), and the cursor.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kestrun_session.h"
#include "platform/cp437.h"
#include "platform/picture/shown_cell.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_encoder.h"
#include "support/png_picture.h"
#include "support/tmux_client.h"

namespace {

namespace fs = std::filesystem;
using kestrun::platform::ColorDepth;
using kestrun::platform::TermCell;
using kestrun::platform::TermColor;
using kestrun::testing::ProgramOptions;
using kestrun::testing::ProgramSession;

// One terminal to test: `term` and `trueColor` are what the program is started with, `depth` is
// how finely colours are compared. The two must agree, since `depth` also sets up the tmux client
// that reads the pane.
struct Terminal {
  const char* name;
  const char* term;
  bool trueColor;
  ColorDepth depth;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Terminal; failures then print the name instead of raw bytes.
void PrintTo(const Terminal& t, std::ostream* out) { *out << t.name; }

// Packs 0xRRGGBB into the six-bit EGA colour number: an 0xAA share of red, green or blue sets bit
// 2, 1 or 0, an 0x55 share sets bit 5, 4 or 3, and 0xFF sets both. So 0xAAAAAA gives 7, 0x0000AA
// gives 1, and 0x5555FF gives 32 + 16 + 9 = 57. Each channel is expected to be 0, 0x55, 0xAA or
// 0xFF.
int egaNumber(std::uint32_t rgb) {
  auto bits = [](unsigned v, int primary, int secondary) {
    return (v >= 0xAA ? 1 << primary : 0) | ((v == 0x55 || v == 0xFF) ? 1 << secondary : 0);
  };
  return bits(rgb >> 16 & 0xFF, 2, 5) | bits(rgb >> 8 & 0xFF, 1, 4) | bits(rgb & 0xFF, 0, 3);
}

// The cells a terminal of `depth` must show for the picture: the picture becomes a graphics
// screen again (its colours as attributes, `background` as attribute 0), each cell keeping the
// pane's character as what was printed there, and goes through the program's cell mapper.
std::vector<TermCell> expectedCells(const kestrun::testing::Picture& picture,
                                    const kestrun::testing::TerminalEmulator& pane,
                                    ColorDepth depth, std::uint32_t background) {
  kestrun::platform::Screen screen;
  screen.mode = kestrun::platform::ScreenMode::Graphics;
  // Attribute 0 is reserved for the background before any pixel is read; the other colours get
  // their numbers in the order the scan meets them.
  std::vector<std::uint32_t> colours{background};
  for (int y = 0; y < 350; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::uint32_t c = picture.at(x, y);
      std::size_t a = 0;
      while (a < colours.size() && colours[a] != c) ++a;
      // A screen has 16 attributes, so a seventeenth colour is not added and its pixels fall to
      // attribute 15 on the next line.
      if (a == colours.size() && a < 16) colours.push_back(c);
      screen.pixel(x, y) = static_cast<std::uint8_t>(std::min<std::size_t>(a, 15));
    }
  }
  for (std::size_t a = 0; a < colours.size(); ++a) {
    screen.palette[a] = static_cast<std::uint8_t>(egaNumber(colours[a]));
  }
  std::vector<TermCell> cells;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const char32_t shown = pane.raw(r, c).ch;
      // A pane character that code page 437 lacks counts as a blank, so a stray one cannot become
      // its own expectation.
      screen.cell(r, c).ch = kestrun::platform::cp437FromUnicode(shown).value_or(' ');
      const kestrun::platform::ShownCell s = kestrun::platform::shownCell(screen, r, c);
      // TermColor means a different thing at each depth: packed 0xRRGGBB, an index into the 256
      // colours, or one of the 16. Both sides of the comparison must use the same depth.
      auto convert = [depth](kestrun::platform::Rgb rgb) -> TermColor {
        if (depth == ColorDepth::TrueColor)
          return static_cast<TermColor>(rgb.r << 16 | rgb.g << 8 | rgb.b);
        if (depth == ColorDepth::Palette256)
          return static_cast<TermColor>(kestrun::platform::nearest256(rgb));
        return static_cast<TermColor>(kestrun::platform::nearest16(rgb));
      };
      const TermColor fg = convert(s.foreground), bg = convert(s.background);
      // Cells that look alike get one form: a blank has no visible foreground, so it is stored as
      // 0, and a full block becomes a blank whose background is the block's colour. Without this,
      // equal-looking cells would be reported as different.
      if (s.ch == U' ' || fg == bg) cells.push_back({U' ', 0, bg, false});
      else if (s.ch == U'\u2588') cells.push_back({U' ', 0, fg, false});
      else cells.push_back({s.ch, fg, bg, false});
    }
  }
  return cells;
}

// Rows and columns count from 1. `{false}` is enough for a hidden cursor, whose position is not
// compared.
struct Cursor {
  bool visible;
  int row = 0, column = 0;
};

// The first difference between the pane and the newest picture, or "" when they agree.
std::string difference(const ProgramSession& tmux, kestrun::testing::TmuxClient& client,
                       const fs::path& shots, ColorDepth depth, std::uint32_t background,
                       const Cursor& cursor) {
  // The newest picture is the one whose path sorts last, not the one with the latest file time, so
  // this relies on names that sort in the order of saving.
  fs::path newest;
  for (const auto& entry : fs::directory_iterator(shots)) {
    if (entry.path().extension() == ".png" && entry.path() > newest) newest = entry.path();
  }
  if (newest.empty()) return "no picture yet";
  const kestrun::testing::Picture picture = kestrun::testing::readPicture(newest);
  // 640 by 350 pixels make 80 by 25 cells of 8 by 14. Any other size is reported as text, which
  // the polling caller treats as a reason to try again.
  if (picture.width != 640 || picture.height != 350)
    return "picture " + newest.string() + " unreadable";
  const kestrun::testing::TerminalEmulator& pane = client.screen();
  const std::vector<TermCell> want = expectedCells(picture, pane, depth, background);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      // The cursor is drawn into the picture, and shown by the terminal.
      if (cursor.visible && r == cursor.row && c == cursor.column) continue;
      const TermCell got = pane.shown(r, c);
      // The expected cells lie row after row: row 22, column 40 is at index 21 * 80 + 39 = 1719.
      const TermCell& w = want[static_cast<std::size_t>((r - 1) * 80 + c - 1)];
      if (!(got == w)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%s: cell %d,%d shows U+%04X %X/%X, the picture U+%04X %X/%X",
                      newest.filename().c_str(), r, c, static_cast<unsigned>(got.ch), got.fg,
                      got.bg, static_cast<unsigned>(w.ch), w.fg, w.bg);
        return text;
      }
    }
  }
  // The cell loop skipped the visible cursor's cell, so visibility and position are asked of tmux
  // here.
  const bool visible = tmux.format("#{cursor_flag}") == "1";
  if (visible != cursor.visible) return visible ? "the cursor shows" : "the cursor is hidden";
  if (cursor.visible && tmux.cursor() != std::make_pair(cursor.row, cursor.column)) {
    return "the cursor at " + std::to_string(tmux.cursor().first) + "," +
           std::to_string(tmux.cursor().second);
  }
  return "";
}

// The colour behind each screen, passed as attribute 0: light grey for the title and the preview,
// blue for the others.
constexpr std::uint32_t kLightGrey = 0xAAAAAA, kBlue = 0x0000AA;

class ScreensInTmux : public ::testing::TestWithParam<Terminal> {
 protected:
  // The program in tmux with this TERM, saving a picture of each screen it shows.
  ProgramOptions options() const {
    // The return book holds ten addresses, so that choice 2 meets a full book, while the mailing
    // book holds two and leaves room for the add form. The shots folder is made by the shell
    // before the program starts, as the pictures are read from there.
    ProgramOptions o;
    o.term = GetParam().term;
    o.trueColor = GetParam().trueColor;
    o.environment.push_back("KESTRUN_SCREENSHOTS=shots");
    o.shellBefore = "mkdir shots; ";
    std::string full, two;
    for (int i = 1; i <= 10; ++i) {
      full += "\"Sender " + std::to_string(i) + "\",\"" + std::to_string(i) +
              " Tansy Court\",\"Orlov Bay\",\"NL\",\"A0K 3M0\"\r\n";
    }
    two =
        "\"Ottoline Brisk\",\"2 Gannet Walk\",\"Peverel\",\"YT\",\"Y0B 1N0\"\r\n"
        "\"Mirabel & Sons \xb0 Ltd\",\"88 Vane St\",\"Crook Haven\",\"PE\",\"C1A 7K2\"\r\n";
    o.files = {{"RETADD.DAT", full}, {"MAILADD.DAT", two}};
    return o;
  }

  // Waits for `marker` on the pane, then for the pane to show the newest picture.
  void expectScreen(const ProgramSession& tmux, const char* what, const std::string& marker,
                    std::uint32_t background, Cursor cursor) {
    // The marker must be text that the screen before did not have. Otherwise the pane and an older
    // picture could agree before the program has moved on, and the check would pass on the wrong
    // screen.
    SCOPED_TRACE(what);
    ASSERT_TRUE(tmux.waitForText(marker, std::chrono::seconds(40))) << tmux.capture();
    if (!client_) {
      client_ = std::make_unique<kestrun::testing::TmuxClient>(tmux.serverArguments(), 80, 25,
                                                               GetParam().depth);
    }
    std::string last;
    // The pane and the picture are not updated together, so a difference counts as a failure only
    // if it lasts ten seconds; `last` keeps the latest one for the message.
    const bool same = kestrun::testing::waitUntil(
        [&] {
          last = difference(tmux, *client_, tmux.directory() / "shots", GetParam().depth,
                            background, cursor);
          return last.empty();
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(same) << last << "\n" << tmux.capture();
  }

  // Keys typed during the short pause before "Hit any key" waits are discarded: one is
  // pressed until the program ends.
  static void pressUntilTheEnd(const ProgramSession& tmux) {
    // Waiting comes before each key, so a program that has already ended gets none. Twenty waits
    // of half a second bound this to about ten seconds, and the caller still has to check that the
    // program ended.
    for (int attempt = 0; attempt < 20 && !tmux.waitForProgramEnd(std::chrono::milliseconds(500));
         ++attempt) {
      tmux.sendKeys({"x"});
    }
  }

  // Made at the first expectScreen, once the session is known to be running, and reused for the
  // later screens of the same test.
  std::unique_ptr<kestrun::testing::TmuxClient> client_;
};

// Walks through the screens in one run, so each step depends on the menu the step before returned
// to.
TEST_P(ScreensInTmux, EveryScreenShowsThePicture) {
  ProgramSession tmux(options());
  expectScreen(tmux, "title", "wait.......", kLightGrey, {false});
  // The prompt is 19 spaces and the 20 characters of "ENTER CHOICE (1-6): ", which puts the cursor
  // in column 40.
  expectScreen(tmux, "menu", "MAIN MENU", kBlue, {true, 22, 40});
  tmux.sendKeys({"1", "Enter"});
  expectScreen(tmux, "choose", "RETURN ADDRESS FOR # ?", kBlue, {true, 22, 25});
  tmux.sendKeys({"2", "Enter"});
  expectScreen(tmux, "choose, second number", "MAILING ADDRESS FOR # ?", kBlue, {true, 22, 69});
  // Mailing address 2 is the one with byte 0xB0 in its name, so the choice covers a character
  // beyond ASCII.
  tmux.sendKeys({"2", "Enter"});
  ASSERT_TRUE(tmux.waitForMenu());
  tmux.sendKeys({"3", "Enter"});
  expectScreen(tmux, "add form", "NAME         M1:", kBlue, {true, 7, 22});
  tmux.sendText("Quincy Arbogast");
  tmux.sendKeys({"Enter"});
  expectScreen(tmux, "add form, second field", "STREET       M2:", kBlue, {true, 9, 22});
  // The name and these four make up the five fields of an address; the last Enter brings the menu
  // back.
  for (const char* field : {"7 Weir Lane", "Tolbury", "NB", "E4A 1B2"}) {
    tmux.sendText(field);
    tmux.sendKeys({"Enter"});
  }
  ASSERT_TRUE(tmux.waitForMenu());
  tmux.sendKeys({"2", "Enter"});
  expectScreen(tmux, "full book", "THERE ARE ALREADY 10 ADDRESSES", kBlue, {true, 21, 3});
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForMenu());
  tmux.sendKeys({"4", "Enter"});
  expectScreen(tmux, "preview", "HIT ENTER TO CONTINUE :", kLightGrey, {true, 20, 25});
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForMenu());
  // Taken away while the program waits at the menu, so that choice 1 fails to find its book and
  // the error report appears.
  fs::remove(tmux.directory() / "RETADD.DAT");
  tmux.sendKeys({"1", "Enter"});
  expectScreen(tmux, "error report", "Hit any key to return to system", kBlue, {false});
  pressUntilTheEnd(tmux);
  ASSERT_TRUE(tmux.waitForProgramEnd());
  // The run ends with status 0 even after an error report.
  EXPECT_EQ(tmux.programExitCode(), 0);
}

// Break has its own test because it ends the run, as the error report does.
TEST_P(ScreensInTmux, BreakShowsThePicture) {
  ProgramSession tmux(options());
  ASSERT_TRUE(tmux.waitForMenu());
  // The digits are typed without Enter, so Ctrl-C arrives while the menu's input is still
  // unfinished.
  tmux.sendKeys({"1", "2", "C-c"});
  expectScreen(tmux, "break", "Hit any key to return to system", kBlue, {false});
  pressUntilTheEnd(tmux);
  ASSERT_TRUE(tmux.waitForProgramEnd());
  EXPECT_EQ(tmux.programExitCode(), 0);
}

// The first two share a TERM and differ in true colour alone. The names become part of the test
// names, where GoogleTest allows letters, digits and underscores, hence no hyphens.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ScreensInTmux,
    ::testing::Values(Terminal{"tmux_256color_truecolor", "tmux-256color", true,
                               ColorDepth::TrueColor},
                      Terminal{"tmux_256color", "tmux-256color", false, ColorDepth::Palette256},
                      Terminal{"xterm_256color", "xterm-256color", false, ColorDepth::Palette256},
                      Terminal{"linux", "linux", false, ColorDepth::Sixteen}),
    [](const ::testing::TestParamInfo<Terminal>& info) { return std::string(info.param.name); });

}  // namespace
