#include "platform/terminal/terminal_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/terminal/terminal_signals.h"

namespace kestrun::platform {
namespace {

Key ch(int c) { return Key::character(static_cast<std::uint8_t>(c)); }

const WaitHooks noHooks;

// A pseudo-terminal in raw mode: the test types on the master side.
struct Pty {
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios modes{};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int master = -1;
  int slave = -1;
};

struct Signals {
  Signals() { terminal_signals::install(); }
  ~Signals() { terminal_signals::uninstall(); }
};

TEST(TerminalKeyboard, KeysFromTheTerminal) {
  Signals signals;
  Pty pty;
  TerminalKeyboard keyboard(pty.slave, {}, noHooks);
  pty.type("a\x1b[1;5D\x7f\x03");
  EXPECT_EQ(keyboard.readKey(), ch('a'));
  EXPECT_EQ(keyboard.readKey(), Key::named(KeyName::CtrlLeft));
  EXPECT_EQ(keyboard.readKey(), ch(8));
  EXPECT_EQ(keyboard.readKey(), ch(3));
}

TEST(TerminalKeyboard, SequenceInPiecesIsOneKeyAndALoneEscComesAfterTheDelay) {
  Signals signals;
  Pty pty;
  {
    TerminalKeyboard keyboard(pty.slave, {}, noHooks, {},
                              5'000'000'000);  // a delay far longer than the pause
    std::thread typist([&] {
      pty.type("\x1b[");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pty.type("24~");
    });
    EXPECT_EQ(keyboard.readKey(), Key::named(KeyName::Function, 12));
    typist.join();
  }
  TerminalKeyboard keyboard(pty.slave, {}, noHooks, {}, 20'000'000);
  pty.type("\x1b");
  EXPECT_EQ(keyboard.readKey(), ch(27));
}

TEST(TerminalKeyboard, SequenceBehindAKeyWaitsItsDelayAndTakesBytesThatCameMeanwhile) {
  Signals signals;
  Pty pty;
  {
    // The start of a sequence read behind a key still waits the whole delay for its rest.
    TerminalKeyboard keyboard(pty.slave, {}, noHooks, {}, 5'000'000'000);
    pty.type("a\x1b[");
    EXPECT_EQ(keyboard.readKey(), ch('a'));
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pty.type("A");
    });
    EXPECT_EQ(keyboard.readKey(), Key::named(KeyName::Up));
    typist.join();
  }
  // The rest came while the program was busy for longer than the delay: it finishes the
  // sequence rather than the start being taken as Esc and [.
  TerminalKeyboard keyboard(pty.slave, {}, noHooks, {}, 20'000'000);
  pty.type("b\x1b[");
  EXPECT_EQ(keyboard.pollKey(), ch('b'));
  pty.type("B");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(keyboard.readKey(), Key::named(KeyName::Down));
}

TEST(TerminalKeyboard, OverLongSequenceSplitByTheReadsTypesNothing) {
  // Longer than one read of the keyboard: it arrives in two pieces.
  Signals signals;
  Pty pty;
  TerminalKeyboard keyboard(pty.slave, {}, noHooks);
  pty.type("\x1b[" + std::string(300, '1') + ";5~x");
  EXPECT_EQ(keyboard.readKey(), ch('x'));
}

TEST(TerminalKeyboard, PollNeverWaitsAndDiscardDropsEverythingWaiting) {
  Signals signals;
  Pty pty;
  int flushes = 0;
  WaitHooks hooks;
  hooks.beforeWait = [&] { ++flushes; };
  TerminalKeyboard keyboard(pty.slave, {}, hooks);
  EXPECT_EQ(keyboard.pollKey(), std::nullopt);
  EXPECT_EQ(flushes, 0) << "the display's bytes go out before a wait, and a poll does not wait";
  pty.type("ab");
  ASSERT_TRUE([&] {
    for (int i = 0; i < 500; ++i) {
      if (auto key = keyboard.pollKey()) return *key == ch('a');
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }());
  // 'b' now waits in the decoder, "cd" in the kernel's buffer.
  pty.type("cd");
  keyboard.discardTypeAhead();
  EXPECT_EQ(keyboard.pollKey(), std::nullopt);
  pty.type("z");
  EXPECT_EQ(keyboard.readKey(), ch('z'));
  EXPECT_GE(flushes, 1);
}

TEST(TerminalKeyboard, InterruptFromOutsideIsCtrlBreak) {
  Signals signals;
  Pty pty;
  TerminalKeyboard keyboard(pty.slave, {}, noHooks);
  // While waiting: the signal wakes the wait.
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGINT);
  });
  EXPECT_EQ(keyboard.readKey(), Key::named(KeyName::CtrlBreak));
  sender.join();
  // Before the entry: acted upon by the next read, ahead of the keys typed.
  pty.type("x");
  raise(SIGINT);
  EXPECT_EQ(keyboard.readKey(), Key::named(KeyName::CtrlBreak));
  EXPECT_EQ(keyboard.readKey(), ch('x'));
  // Dropped with the type-ahead.
  raise(SIGINT);
  keyboard.discardTypeAhead();
  EXPECT_EQ(keyboard.pollKey(), std::nullopt);
}

TEST(TerminalKeyboard, WindowChangeIsServedWhileWaiting) {
  Signals signals;
  Pty pty;
  int served = 0;
  WaitHooks hooks;
  hooks.onSignal = [&] { ++served; };
  TerminalKeyboard keyboard(pty.slave, {}, hooks);
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.type("k");
  });
  EXPECT_EQ(keyboard.readKey(), ch('k'));
  sender.join();
  EXPECT_GE(served, 1);
  EXPECT_TRUE(terminal_signals::takeResized());
}

TEST(TerminalKeyboard, RedirectedInputByteByByte) {
  Signals signals;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string input = "1\r\n\x1b[A\x7f";
  ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fds[1]);
  RedirectedKeyboard keyboard(fds[0], noHooks);
  // CR is Enter, LF is dropped, every other byte is its own key.
  for (Key expected : {ch('1'), ch(13), ch(27), ch('['), ch('A'), ch(127)}) {
    EXPECT_EQ(keyboard.readKey(), expected);
  }
  EXPECT_EQ(keyboard.readKey(), std::nullopt);
  EXPECT_EQ(keyboard.readKey(), std::nullopt) << "the end stays the end";
  close(fds[0]);
}

TEST(TerminalClock, SleepsUntilTheTimeAndServesSignals) {
  Signals signals;
  int served = 0;
  WaitHooks hooks;
  hooks.onSignal = [&] { ++served; };
  LinuxClock clock(hooks);
  const std::uint64_t start = clock.nowNanoseconds();
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(getpid(), SIGWINCH);
  });
  clock.sleepUntil(start + 150'000'000);
  sender.join();
  EXPECT_GE(clock.nowNanoseconds(), start + 150'000'000);
  EXPECT_EQ(served, 1);
  terminal_signals::takeResized();
}

}  // namespace
}  // namespace kestrun::platform
