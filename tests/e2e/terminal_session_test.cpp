// The built program on a real terminal (tmux) and with no terminal at all: how it takes the
// terminal and how it gives it back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "kestrun_session.h"

namespace {

using kestrun::testing::TmuxSession;
using kestrun::testing::waitUntil;

using kestrun::testing::readFile;

// A shell that shows a line, notes the terminal's modes, waits for Enter, runs the program,
// and notes the modes and the exit status again.
std::string wrapped(const std::string& beforeProgram = "", const std::string& afterProgram = "") {
  return "printf 'line before the program\\n'; stty -g > stty.before; read go; " + beforeProgram +
         std::string(KESTRUN_BINARY) + afterProgram +
         "; echo \"rc=$?\"; stty -g > stty.after; exec sleep 600";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    result.push_back(text.substr(start, end - start));
  }
  return result;
}

// The normal screen after the program: the line before it is still there, the alternate
// screen is left, the cursor is visible, the keypad and the modes are as they were.
void expectTerminalAsFound(const TmuxSession& tmux, const std::string& before) {
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(tmux.directory() / "stty.after"); }));
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
  EXPECT_EQ(tmux.format("#{keypad_cursor_flag}#{keypad_flag}"), "00");
  EXPECT_EQ(readFile(tmux.directory() / "stty.after"), readFile(tmux.directory() / "stty.before"));
  const std::vector<std::string> after = lines(tmux.capture());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after[0], lines(before).at(0));
  // Colours are back to the terminal's own: the shell's line after the program has none.
  for (std::string line : lines(tmux.capture(true))) {
    if (line.find("rc=") == std::string::npos) continue;
    for (const char* reset : {"\x1b[0m", "\x1b[39m", "\x1b[49m"}) {
      for (std::size_t at; (at = line.find(reset)) != std::string::npos;) {
        line.erase(at, std::string_view(reset).size());
      }
    }
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
}

TEST(TerminalSession, EndsWithTheTerminalAsFound) {
  TmuxSession tmux(wrapped());
  ASSERT_TRUE(tmux.waitForText("line before the program"));
  const std::string before = tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForFormat("#{alternate_on}", "1"));
  // Choice 6 ends the program; a program that asks for a key first gets one.
  for (int attempt = 0; attempt < 10 && !tmux.waitForText("rc=", std::chrono::milliseconds(800));
       ++attempt) {
    tmux.sendKeys({"6", "Enter"});
  }
  ASSERT_TRUE(tmux.waitForText("rc=0"));
  expectTerminalAsFound(tmux, before);
}

TEST(TerminalSession, EndingAndCrashingSignalsGiveTheTerminalBack) {
  for (int signal : {SIGTERM, SIGHUP, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal));
    // A sanitizer's crash report goes to a file, not over the screen being checked.
    TmuxSession tmux(wrapped("ulimit -c 0; ", " 2>program.err"));
    ASSERT_TRUE(tmux.waitForText("line before the program"));
    const std::string before = tmux.capture();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitForFormat("#{alternate_on}", "1"));
    const pid_t program = tmux.childPid();
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, signal), 0);
    ASSERT_TRUE(tmux.waitForText("rc="));
    if (signal == SIGTERM || signal == SIGHUP) {
      // Ended by the signal itself, as the shell sees it.
      EXPECT_TRUE(tmux.waitForText("rc=" + std::to_string(128 + signal)));
    }
    expectTerminalAsFound(tmux, before);
  }
}

TEST(TerminalSession, SuspendGivesTheTerminalBackAndResumeDrawsAgain) {
  // A shell with job control, as a user has: the program is a job of its own that the stop
  // really stops, and `fg` brings it back.
  TmuxSession tmux("set -m; printf 'line before the program\\n'; read go; " +
                   std::string(KESTRUN_BINARY) +
                   "; echo \"stopped=$?\"; read go; fg; echo \"rc=$?\"; exec sleep 600");
  ASSERT_TRUE(tmux.waitForText("line before the program"));
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForFormat("#{alternate_on}", "1"));
  const pid_t program = tmux.childPid();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTSTP), 0);
  EXPECT_TRUE(tmux.waitForText("stopped=148"));
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  EXPECT_EQ(tmux.format("#{cursor_flag}"), "1");
  tmux.resize(70, 20);  // changed while stopped: the new size counts on resume
  tmux.sendKeys({"Enter"});
  EXPECT_TRUE(tmux.waitForFormat("#{alternate_on}", "1"));
  EXPECT_TRUE(tmux.waitForText("KESTRUN needs a window"));
  kill(program, SIGTERM);
  EXPECT_TRUE(tmux.waitForText("rc="));
}

TEST(TerminalSession, StopThatCannotHappenLeavesTheProgramOnItsScreen) {
  // Without job control around it (the terminal's own process, or under a plain shell of
  // the terminal's own), a stop is discarded by the kernel: the program keeps its screen and
  // its keys.
  const std::string fast = kestrun::testing::fastClockPrefix();
  const std::string program = "\"" + std::string(KESTRUN_BINARY) + "\"";
  for (const std::string& command :
       {fast + "exec " + program, fast + program + "; echo \"rc=$?\"; exec sleep 600"}) {
    SCOPED_TRACE(command);
    TmuxSession tmux(command);
    ASSERT_TRUE(tmux.waitForText("MAIN MENU", std::chrono::seconds(40)));
    ASSERT_TRUE(tmux.waitForFormat("#{cursor_flag}", "1", std::chrono::seconds(40)));
    const bool own = command.find("exec \"") != std::string::npos;
    const pid_t pid = own ? tmux.panePid() : tmux.childPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    // Whatever it does about the stop, it has done once a key it is sent shows.
    tmux.sendText("4");
    EXPECT_TRUE(tmux.waitForRow(22, std::string(19, ' ') + "ENTER CHOICE (1-6): 4"));
    EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
    EXPECT_NE(tmux.capture().find("MAIN MENU"), std::string::npos) << tmux.capture();
    tmux.sendKeys({"BSpace", "6", "Enter"});
    if (own) {
      ASSERT_TRUE(tmux.waitForExit());
      EXPECT_EQ(tmux.exitStatus(), 0);
    } else {
      EXPECT_TRUE(tmux.waitForText("rc=0"));
    }
  }
}

TEST(TerminalSession, SmallWindowShowsANoticeUntilItIsLargeEnough) {
  TmuxSession tmux(wrapped());
  ASSERT_TRUE(tmux.waitForText("line before the program"));
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForFormat("#{alternate_on}", "1"));
  tmux.resize(60, 20);
  EXPECT_TRUE(tmux.waitForText("KESTRUN needs a window"));
  tmux.resize(80, 24);
  EXPECT_TRUE(waitUntil(
      [&] { return tmux.capture().find("KESTRUN needs a window") == std::string::npos; }));
  EXPECT_EQ(tmux.format("#{alternate_on}"), "1");
  kill(tmux.childPid(), SIGTERM);
  EXPECT_TRUE(tmux.waitForText("rc="));
}

TEST(TerminalSession, RedirectedInputStillShowsTheScreenAndTheReportStaysVisible) {
  // Keys from an empty pipe, the screen on the terminal: the report written while the
  // screen was shown is written once more on the normal screen.
  TmuxSession tmux(wrapped(": | " + kestrun::testing::fastClockPrefix()));
  ASSERT_TRUE(tmux.waitForText("line before the program"));
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("rc=0"));
  const std::string shown = tmux.capture();
  EXPECT_TRUE(std::regex_search(shown, std::regex("Input past end of file in module KESTRUN1 "
                                                  "at address [0-9A-F]{4}:[0-9A-F]{4}\n")))
      << shown;
  EXPECT_EQ(shown.find("Hit any key"), std::string::npos) << "standard input is not the terminal";
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  EXPECT_EQ(readFile(tmux.directory() / "stty.after"), readFile(tmux.directory() / "stty.before"));
}

TEST(TerminalSession, WithoutAnyTerminalNothingIsDrawn) {
  const kestrun::testing::TempDirectory dir;
  const kestrun::testing::Outcome run = kestrun::testing::runWithoutTerminal(dir.path(), "");
  EXPECT_EQ(run.status, 0);
  // Standard output holds the report of the exhausted input and nothing else: no drawing.
  EXPECT_TRUE(std::regex_match(
      run.out, std::regex(kestrun::testing::reportPattern("Input past end of file"))))
      << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.err, "");
}

}  // namespace
