#pragma once

// Time and waiting on Linux: the monotonic clock, and the one way the program waits (for
// input, for time, or for a signal) without using the CPU. Around every wait the platform's
// hooks run: the display's bytes go out before it, and the terminal's events (a new window
// size, a resume) are served when a signal ends it.

#include <time.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/platform.h"

namespace kestrun::platform {

inline std::uint64_t monotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

struct WaitHooks {
  std::function<void()> beforeWait;  // before a wait that may block
  std::function<void()> onSignal;    // after a signal woke the wait
};

struct WaitResult {
  bool readable = false;  // the input has bytes (or its end)
  bool woken = false;     // a signal arrived (and onSignal has run)
};

// Waits for input on `fd` (none when negative) or a signal, at most `timeout` nanoseconds
// (for ever when nullopt).
WaitResult waitForInput(int fd, std::optional<std::uint64_t> timeout, const WaitHooks& hooks);

class LinuxClock : public Clock {
 public:
  explicit LinuxClock(const WaitHooks& hooks) : hooks_(hooks) {}
  std::uint64_t nowNanoseconds() override { return monotonicNanoseconds(); }
  void sleepUntil(std::uint64_t nanoseconds) override;

 private:
  const WaitHooks& hooks_;
};

}  // namespace kestrun::platform
