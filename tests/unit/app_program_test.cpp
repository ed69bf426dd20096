#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/main_menu.h"
#include "app/program.h"
#include "common/program_end.h"
#include "platform/memory/memory_platform.h"

namespace kestrun {
namespace {

// A program on the memory machine, with a book of one address on each side and every entry
// answered with 1.
struct MenuProgram {
  platform::MemoryPlatform machine;
  Program program{machine};
  static constexpr std::string_view kBook = "\"A\",\"B\",\"C\",\"D\",\"E\"\r\n";

  MenuProgram() {
    machine.fileSystem.put("RETADD.DAT", kBook);
    machine.fileSystem.put("MAILADD.DAT", kBook);
    machine.keys.onEmpty = [this] { machine.keys.type("1\r"); };
  }

  // What the actions did, as each menu choice leaves its own mark.
  std::vector<std::string> ran() {
    std::vector<std::string> marks;
    if (program.books.returnChoice == 1.0f && program.books.mailingChoice == 1.0f) {
      marks.push_back("choose");
    }
    if (machine.fileSystem.contents("RETADD.DAT") != kBook) marks.push_back("add return");
    if (machine.fileSystem.contents("MAILADD.DAT") != kBook) marks.push_back("add mailing");
    if (program.console.screen().graphics()) marks.push_back("preview");
    if (!machine.printerMemory.bytes.empty()) marks.push_back("print");
    return marks;
  }
};

TEST(DispatchChoice, ExactTestsInOrder) {
  const struct {
    float choice;
    float selected;  // the number of the choice selected; 0 = the menu is drawn again
    const char* action;
    // clang-format off
  } cases[] = {
      {1.0f, 1, "choose"},       {2.0f, 2, "add return"}, {3.0f, 3, "add mailing"},
      {4.0f, 4, "preview"},      {5.0f, 5, "print"},      {2.5f, 1, "choose"},
      {1.5f, 1, "choose"},       {5.9f, 1, "choose"},     {1.0000001f, 1, "choose"},
      {5.9999995f, 1, "choose"},
      {0.0f, 0, ""},             {-1.0f, 0, ""},          {0.5f, 0, ""},
      {0.99999994f, 0, ""},      {6.5f, 0, ""},           {6.0000005f, 0, ""},
      {7.0f, 0, ""},             {100.0f, 0, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    const MenuChoice* selected = selectedChoice(c.choice);
    EXPECT_EQ(selected ? selected->number : 0.0f, c.selected);

    MenuProgram m;
    dispatchChoice(m.program, c.choice);
    const std::vector<std::string> expected =
        *c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{};
    EXPECT_EQ(m.ran(), expected);
  }
}

TEST(DispatchChoice, SixQuitsWithoutRunningAnAction) {
  MenuProgram m;
  EXPECT_THROW(dispatchChoice(m.program, 6.0f), QuitProgram);
  EXPECT_TRUE(m.ran().empty());
  EXPECT_EQ(m.machine.fileSystem.opens, 0);
  EXPECT_EQ(m.machine.keys.keysRead, 0u);
}

// A program on the memory machine.
struct ProgramRig {
  platform::MemoryPlatform machine;
  Program program{machine};
};

TEST(EndProgram, NormalEndWaitsForNothing) {
  ProgramRig w;
  w.machine.keys.type("x");
  endProgram(w.program);
  EXPECT_EQ(w.machine.console.output, "");
  EXPECT_EQ(w.machine.keys.keysRead, 0u);
  EXPECT_EQ(w.machine.shutdowns, 1);
}

TEST(EndProgram, AfterAnErrorPausesDiscardsTypeAheadAndWaitsForAFreshKey) {
  ProgramRig w;
  w.machine.keys.type("abc");  // typed before the failure: must not answer
  std::size_t discardedAtPause = 99;
  std::uint64_t sleptFor = 0;
  w.machine.clockMemory.onSleep = [&](std::uint64_t until) {
    discardedAtPause = w.machine.keys.discarded;
    sleptFor = until - w.machine.clockMemory.now;
  };
  bool freshKeyAsked = false;
  w.machine.keys.onEmpty = [&] {
    freshKeyAsked = true;
    w.machine.keys.type("k");
  };

  w.program.errorCode = ErrorCode::FileNotFound;
  endProgram(w.program);

  EXPECT_EQ(discardedAtPause, 0u);          // the pause comes first
  EXPECT_EQ(sleptFor, 200'000'000u);        // a fifth of a second
  EXPECT_EQ(w.machine.keys.discarded, 3u);  // then the type-ahead goes
  EXPECT_TRUE(freshKeyAsked);               // and a new key is waited for
  EXPECT_EQ(w.machine.keys.keysRead, 1u);
  EXPECT_EQ(w.machine.console.output, "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(w.machine.shutdowns, 1);
}

TEST(EndProgram, NoKeyIsWaitedForWhenInputOrOutputIsRedirected) {
  for (auto [in, out] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
    ProgramRig w;
    w.machine.console.stdinConsole = in;
    w.machine.console.stdoutConsole = out;
    w.machine.keys.type("k");
    w.program.breakRecorded = true;
    endProgram(w.program);
    EXPECT_EQ(w.machine.console.output, "") << in << out;
    EXPECT_EQ(w.machine.keys.keysRead, 0u);
  }
}

TEST(Run, StartUpFailureWritesItsMessageAndEnds) {
  platform::MemoryPlatform machine;
  machine.startUpWorks = false;
  EXPECT_EQ(run(machine), 0);
  EXPECT_EQ(machine.console.output, "\r\nError during run-time initialization\r\n");
  EXPECT_EQ(machine.displayMemory.presents, 0);
  EXPECT_EQ(machine.keys.keysRead, 0u);
}

TEST(Run, BreakWritesBreakAfterDiscardingTypeAhead) {
  ProgramRig w;
  w.machine.console.stdinConsole = false;  // nothing waits for a key
  w.machine.keys.type("123");
  breakEnd(w.program);
  EXPECT_EQ(w.machine.keys.discarded, 3u);
  EXPECT_EQ(w.machine.console.output, "*Break*");
  EXPECT_TRUE(w.program.breakRecorded);
}

}  // namespace
}  // namespace kestrun
