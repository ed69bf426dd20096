// The main menu of the built program in a real terminal (tmux): the screen as drawn with its
// colours, bad entries at the prompt, the dispatch of fractions and numbers out of range,
// Ctrl-C in the middle of an entry, and choice 6.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrun_session.h"

namespace {

using kestrun::testing::captureCells;
using kestrun::testing::ProgramOptions;
using kestrun::testing::ProgramSession;
using kestrun::testing::waitUntil;

const std::string kPrompt = "                   ENTER CHOICE (1-6):";  // row 22, column 20

// The 25 rows of the menu as the pane shows them, trailing blanks trimmed.
std::vector<std::string> menuRows() {
  std::vector<std::string> rows(25);
  rows[1] = std::string(19, ' ') + "K E S T R U N   v 1.00";
  rows[4] = std::string(27, ' ') + "MAIN MENU";
  rows[7] = "    1.  CHOOSE RETURN & MAILING ADDRESSES";
  rows[9] = "    2.  ADD NEW RETURN ADDRESS";
  rows[11] = "    3.  ADD NEW MAILING ADDRESS";
  rows[13] = "    4.  VIEW CHOICES";
  rows[15] = "    5.  PRINT ENVELOPE";
  rows[17] = "    6.  QUIT";
  rows[21] = kPrompt;
  return rows;
}

std::vector<std::string> shownRows(const ProgramSession& tmux) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(tmux.row(r));
  return rows;
}

// Every cell of the 80x25 screen in light grey on blue, the colours 7 on 1 (a blank shows
// only its background, a full block only its foreground).
void expectMenuColours(const ProgramSession& tmux) {
  const auto cells = captureCells(tmux);
  ASSERT_EQ(cells.size(), 25u);
  for (std::size_t r = 0; r < cells.size(); ++r) {
    ASSERT_EQ(cells[r].size(), 80u) << "row " << r + 1;
    for (std::size_t c = 0; c < cells[r].size(); ++c) {
      const auto& cell = cells[r][c];
      const bool right =
          cell.glyph == " " ? cell.background == "#0000AA"
          : cell.glyph == "\xe2\x96\x88"
              ? cell.foreground == "#0000AA"
              : cell.foreground == "#AAAAAA" && cell.background == "#0000AA" && !cell.blink;
      if (!right) {
        ADD_FAILURE() << "row " << r + 1 << " column " << c + 1 << ": " << cell.foreground << " on "
                      << cell.background << (cell.blink ? " blinking" : "");
        return;
      }
    }
  }
}

TEST(MenuScreen, DrawnWithItsTextsAndColours) {
  ProgramSession tmux;
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  EXPECT_EQ(shownRows(tmux), menuRows());
  expectMenuColours(tmux);
  // The echo starts right after the prompt, and the cursor shows while the entry waits.
  EXPECT_EQ(tmux.cursor(), std::make_pair(22, 40));
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
}

TEST(MenuScreen, BadEntryIsAnsweredInPlaceAndThePromptComesBackAfterTheScroll) {
  struct Case {
    const char* typed;
    std::vector<std::string> messages;  // the rows above the new prompt, in order
  };
  const Case cases[] = {
      {"six", {"Redo from start"}},
      {"1e39", {"Overflow", "Redo from start"}},
      {"12abc", {"Redo from start"}},
      {"1,2", {"Redo from start"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ProgramSession tmux;
    ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
    tmux.sendText(c.typed);
    ASSERT_TRUE(tmux.waitForRow(22, kPrompt + " " + c.typed));
    const std::vector<std::string> before = shownRows(tmux);
    tmux.sendKeys({"Enter"});

    // The entry's line end, one more, the messages each with their line end: the last ones
    // scroll rows 1 to 24 up, one row per message; row 25 stays.
    const std::size_t scrolled = c.messages.size();
    std::vector<std::string> expected(before.begin() + static_cast<long>(scrolled),
                                      before.begin() + 23);  // up to the untouched row 23
    for (const std::string& message : c.messages) expected.push_back(message);
    expected.push_back("ENTER CHOICE (1-6):");
    expected.push_back(before[24]);
    ASSERT_EQ(expected.size(), 25u);
    ASSERT_TRUE(waitUntil([&] { return tmux.row(24) == expected[23]; })) << tmux.capture();
    EXPECT_EQ(shownRows(tmux), expected);
    EXPECT_EQ(tmux.cursor(), std::make_pair(24, 21));
    expectMenuColours(tmux);

    // The new prompt takes a good entry.
    tmux.sendText("6");
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForProgramEnd());
    EXPECT_EQ(tmux.programExitCode(), 0);
  }
}

TEST(MenuScreen, FractionsRunChoiceOneAndNumbersOutOfRangeDrawTheMenuAgain) {
  ProgramOptions options;
  options.files = {{"RETADD.DAT", ""}, {"MAILADD.DAT", ""}};
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  for (const char* outside : {"0", "0.5", "6.5", "-1", "&H7"}) {
    SCOPED_TRACE(outside);
    tmux.sendText(outside);
    ASSERT_TRUE(tmux.waitForRow(22, kPrompt + " " + outside));
    tmux.sendKeys({"Enter"});
    // Drawn again with no message: the echo is gone, nothing else changed.
    ASSERT_TRUE(tmux.waitForRow(22, kPrompt)) << tmux.capture();
    EXPECT_EQ(shownRows(tmux), menuRows());
    EXPECT_EQ(tmux.cursor(), std::make_pair(22, 40));
  }
  tmux.sendText("2.5");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("RETURN ADDRESSES")) << tmux.capture();
  EXPECT_TRUE(tmux.waitForText("MAILING ADDRESSES"));
  EXPECT_TRUE(tmux.waitForRow(22, " RETURN ADDRESS FOR # ?"));
}

TEST(MenuScreen, CtrlCAfterTypedCharactersEndsWithBreak) {
  ProgramSession tmux;
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  tmux.sendText("12");
  ASSERT_TRUE(tmux.waitForRow(22, kPrompt + " 12"));
  tmux.sendKeys({"Left", "Left"});  // the break message still goes after the typed text
  ASSERT_TRUE(waitUntil([&] { return tmux.cursor() == std::make_pair(22, 40); }));
  // A key typed with the Ctrl-C is discarded and does not answer the question.
  tmux.sendKeys({"C-c", "y"});
  ASSERT_TRUE(tmux.waitForRow(23, "Hit any key to return to system")) << tmux.capture();
  EXPECT_EQ(tmux.row(22), kPrompt + " 12*Break*");
  EXPECT_FALSE(tmux.waitForProgramEnd(std::chrono::milliseconds(1500)))
      << "the program must wait for a fresh key";

  tmux.sendKeys({"x"});
  ASSERT_TRUE(tmux.waitForProgramEnd());
  EXPECT_EQ(tmux.programExitCode(), 0);
  // Back on the normal screen, the message is written once more where the user sees it.
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  const std::string normal = tmux.capture();
  EXPECT_EQ(normal.find("*Break*"), normal.rfind("*Break*")) << normal;
  EXPECT_NE(normal.find("*Break*"), std::string::npos) << normal;
}

using kestrun::testing::readFile;

TEST(MenuScreen, ChoiceSixEndsAtOnceAndLeavesTheTerminalAsItWas) {
  ProgramOptions options;
  options.shellBefore = "printf 'line before the program\\n'; stty -g > stty.before; ";
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  const std::filesystem::path sent = tmux.directory() / "sent.bin";
  tmux.recordOutput(sent);
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(sent); }));
  tmux.sendText("6");
  ASSERT_TRUE(waitUntil([&] { return readFile(sent) == "6"; })) << "the echo alone";
  tmux.sendKeys({"Enter"});
  // No key is asked for: the program ends on its own.
  ASSERT_TRUE(tmux.waitForProgramEnd());
  // The cleared screen is not drawn before the alternate screen is left: after the echo
  // come only the cursor's shape and colour put back, the key reports and the normal screen.
  EXPECT_EQ(readFile(sent), "6\x1b[2 q\x1b]112\a\x1b[?1l\x1b>\x1b[>4m\x1b[?1049l");
  EXPECT_EQ(tmux.programExitCode(), 0);
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
  EXPECT_EQ(readFile(tmux.directory() / "stty.after"), readFile(tmux.directory() / "stty.before"));
  // The normal screen holds the shell's line and nothing of the program's, and the cursor is
  // back on the line after it.
  std::string shown = tmux.capture();
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  EXPECT_EQ(shown, "line before the program");
  EXPECT_EQ(tmux.cursor(), std::make_pair(2, 1));
}

}  // namespace
