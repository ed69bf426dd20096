#pragma once

// The keyboard on Linux: the controlling terminal in raw mode through the key decoder, or
// redirected standard input a byte at a time. Both wait without using the CPU, on the input
// and on the self-pipe of the signal handlers, and serve the terminal's events meanwhile.
// The monotonic clock sleeps the same way.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/linux/key_decoder.h"
#include "platform/platform.h"

namespace kestrun::platform {

std::uint64_t monotonicNanoseconds();

struct WaitResult {
  bool readable = false;  // the input has bytes (or its end)
  bool woken = false;     // a signal arrived
};
// Waits for input on `fd` (none when negative) or a signal, at most `timeout` nanoseconds
// (for ever when nullopt).
WaitResult waitForInput(int fd, std::optional<std::uint64_t> timeout);

class TerminalKeyboard : public Keyboard {
 public:
  enum class Source { Terminal, Redirected };

  // `serve` is called whenever a signal woke the wait (resize, resume).
  TerminalKeyboard(int fd, Source source, std::vector<KeySequence> terminalKeys,
                   std::function<void()> serve,
                   std::uint64_t escapeDelayNanoseconds = 100'000'000);

  std::optional<Key> readKey() override;
  std::optional<Key> pollKey() override;
  void discardTypeAhead() override;

 private:
  // Reads what the input has now; false at its end.
  bool readAvailable();
  std::optional<Key> decoded();
  void noteFed(bool wasPending);

  int fd_;
  Source source_;
  KeyDecoder decoder_;
  std::function<void()> serve_;
  std::uint64_t escapeDelay_;
  std::uint64_t pendingSince_ = 0;
  bool ended_ = false;
  std::optional<Key> redirectedKey_;
};

class LinuxClock : public Clock {
 public:
  explicit LinuxClock(std::function<void()> serve) : serve_(std::move(serve)) {}
  std::uint64_t nowNanoseconds() override { return monotonicNanoseconds(); }
  void sleepUntil(std::uint64_t nanoseconds) override;

 private:
  std::function<void()> serve_;
};

}  // namespace kestrun::platform
