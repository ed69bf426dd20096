/*
 * Waits in one ppoll on the input and the signal wake descriptor, so that either ends the wait.
 * Sleeping is the same wait without an input, repeated until the clock reaches the deadline, since
 * a signal can end it early.
 */
#include "platform/posix/linux_clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

#include "platform/terminal/terminal_signals.h"

namespace kestrun::platform {

WaitResult waitForInput(int fd, std::optional<std::uint64_t> timeout, const WaitHooks& hooks) {
  if (hooks.beforeWait && timeout != std::uint64_t{0}) hooks.beforeWait();
  pollfd fds[2] = {{fd, POLLIN, 0}, {terminal_signals::wakeFd(), POLLIN, 0}};
  timespec ts{};
  if (timeout) {
    // 1'500'000'000 ns becomes 1 s and 500'000'000 ns; ppoll refuses a tv_nsec of a full second.
    ts.tv_sec = static_cast<time_t>(*timeout / 1'000'000'000u);
    ts.tv_nsec = static_cast<long>(*timeout % 1'000'000'000u);
  }
  WaitResult result;
  const int n = ppoll(fds, 2, timeout ? &ts : nullptr, nullptr);
  if (n < 0) {
    result.woken = errno == EINTR;
  } else {
    // Hang-up and errors count as readable too, so a caller does not wait on a dead input.
    result.readable = fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
    result.woken = (fds[1].revents & POLLIN) != 0;
  }
  if (result.woken) {
    terminal_signals::drainWake();
    if (hooks.onSignal) hooks.onSignal();
  }
  return result;
}

void LinuxClock::sleepUntil(std::uint64_t nanoseconds) {
  for (;;) {
    const std::uint64_t now = monotonicNanoseconds();
    if (now >= nanoseconds) return;
    (void)waitForInput(-1, nanoseconds - now, hooks_);
  }
}

}  // namespace kestrun::platform
