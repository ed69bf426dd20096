#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"
#include "common/program_end.h"
#include "platform/memory/memory_platform.h"

namespace kestrun {
namespace {

// A program on the memory machine whose menu actions only say that they ran.
struct WatchedProgram {
  platform::MemoryPlatform machine;
  Program program{machine};
  std::vector<std::string> ran;

  WatchedProgram() {
    program.actions.chooseAddresses = [this] { ran.push_back("choose"); };
    program.actions.addReturnAddress = [this] { ran.push_back("add return"); };
    program.actions.addMailingAddress = [this] { ran.push_back("add mailing"); };
    program.actions.previewEnvelope = [this] { ran.push_back("preview"); };
    program.actions.printEnvelope = [this] { ran.push_back("print"); };
  }
};

TEST(DispatchChoice, ExactTestsInOrder) {
  const struct {
    float choice;
    const char* action;  // "" = the menu is drawn again
    // clang-format off
  } cases[] = {
      {1.0f, "choose"},       {2.0f, "add return"}, {3.0f, "add mailing"}, {4.0f, "preview"},
      {5.0f, "print"},        {2.5f, "choose"},     {1.5f, "choose"},      {5.9f, "choose"},
      {1.0000001f, "choose"}, {5.9999995f, "choose"},
      {0.0f, ""},             {-1.0f, ""},          {0.5f, ""},            {0.99999994f, ""},
      {6.5f, ""},             {6.0000005f, ""},     {7.0f, ""},            {100.0f, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    WatchedProgram w;
    dispatchChoice(w.program, c.choice);
    const std::vector<std::string> expected =
        *c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{};
    EXPECT_EQ(w.ran, expected) << "choice " << c.choice;
  }
}

TEST(DispatchChoice, SixQuitsWithoutRunningAnAction) {
  WatchedProgram w;
  EXPECT_THROW(dispatchChoice(w.program, 6.0f), QuitProgram);
  EXPECT_TRUE(w.ran.empty());
}

TEST(EndProgram, NormalEndWaitsForNothing) {
  WatchedProgram w;
  w.machine.keys.type("x");
  endProgram(w.program);
  EXPECT_EQ(w.machine.console.output, "");
  EXPECT_EQ(w.machine.keys.keysRead, 0u);
  EXPECT_EQ(w.machine.shutdowns, 1);
}

TEST(EndProgram, AfterAnErrorPausesDiscardsTypeAheadAndWaitsForAFreshKey) {
  WatchedProgram w;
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
    WatchedProgram w;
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
  WatchedProgram w;
  w.machine.console.stdinConsole = false;  // nothing waits for a key
  w.machine.keys.type("123");
  breakEnd(w.program);
  EXPECT_EQ(w.machine.keys.discarded, 3u);
  EXPECT_EQ(w.machine.console.output, "*Break*");
  EXPECT_TRUE(w.program.breakRecorded);
}

}  // namespace
}  // namespace kestrun
