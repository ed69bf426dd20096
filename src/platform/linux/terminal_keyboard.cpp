#include "platform/linux/terminal_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/terminal_signals.h"

namespace kestrun::platform {

std::uint64_t monotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

WaitResult waitForInput(int fd, std::optional<std::uint64_t> timeout) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {terminal_signals::wakeFd(), POLLIN, 0}};
  timespec ts{};
  if (timeout) {
    ts.tv_sec = static_cast<time_t>(*timeout / 1'000'000'000u);
    ts.tv_nsec = static_cast<long>(*timeout % 1'000'000'000u);
  }
  WaitResult result;
  const int n = ppoll(fds, 2, timeout ? &ts : nullptr, nullptr);
  if (n < 0) {
    result.woken = errno == EINTR;
    return result;
  }
  result.readable = fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
  result.woken = (fds[1].revents & POLLIN) != 0;
  return result;
}

TerminalKeyboard::TerminalKeyboard(int fd, Source source, std::vector<KeySequence> terminalKeys,
                                   std::function<void()> serve,
                                   std::uint64_t escapeDelayNanoseconds)
    : fd_(fd),
      source_(source),
      decoder_(std::move(terminalKeys)),
      serve_(std::move(serve)),
      escapeDelay_(escapeDelayNanoseconds) {}

void TerminalKeyboard::noteFed(bool wasPending) {
  if (!wasPending && decoder_.pending()) pendingSince_ = monotonicNanoseconds();
}

bool TerminalKeyboard::readAvailable() {
  if (source_ == Source::Redirected) {
    // One byte at a time: what the program does not read stays in standard input.
    unsigned char byte = 0;
    for (;;) {
      const ssize_t n = ::read(fd_, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      if (n <= 0) return false;
      break;
    }
    if (byte == 13) {
      redirectedKey_ = Key::character(13);
    } else if (byte == 10) {
      redirectedKey_.reset();  // line feeds are ignored
    } else if (byte == 0) {
      redirectedKey_ = Key::named(KeyName::CtrlTwo);
    } else {
      redirectedKey_ = Key::character(byte);
    }
    return true;
  }
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;  // the terminal is gone
    const bool wasPending = decoder_.pending();
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    noteFed(wasPending);
    return true;
  }
}

std::optional<Key> TerminalKeyboard::decoded() {
  if (source_ == Source::Redirected) {
    auto key = redirectedKey_;
    redirectedKey_.reset();
    return key;
  }
  if (auto key = decoder_.next()) return key;
  if (decoder_.pending() && monotonicNanoseconds() - pendingSince_ >= escapeDelay_) {
    decoder_.expire();
    return decoder_.next();
  }
  return std::nullopt;
}

std::optional<Key> TerminalKeyboard::readKey() {
  for (;;) {
    if (terminal_signals::takeInterrupt()) return Key::named(KeyName::CtrlBreak);
    if (auto key = decoded()) return key;
    if (ended_) return std::nullopt;
    std::optional<std::uint64_t> timeout;
    if (source_ == Source::Terminal && decoder_.pending()) {
      const std::uint64_t waited = monotonicNanoseconds() - pendingSince_;
      timeout = waited >= escapeDelay_ ? 0 : escapeDelay_ - waited;
    }
    const WaitResult r = waitForInput(fd_, timeout);
    if (r.woken) {
      terminal_signals::drainWake();
      if (serve_) serve_();
    }
    if (r.readable && !readAvailable()) ended_ = true;
  }
}

std::optional<Key> TerminalKeyboard::pollKey() {
  if (terminal_signals::takeInterrupt()) return Key::named(KeyName::CtrlBreak);
  for (;;) {
    if (auto key = decoded()) return key;
    if (ended_) return std::nullopt;
    const WaitResult r = waitForInput(fd_, std::uint64_t{0});
    if (r.woken) {
      terminal_signals::drainWake();
      if (serve_) serve_();
      if (terminal_signals::takeInterrupt()) return Key::named(KeyName::CtrlBreak);
    }
    if (!r.readable) return decoded();
    if (!readAvailable()) ended_ = true;
  }
}

void TerminalKeyboard::discardTypeAhead() {
  terminal_signals::clearInterrupt();
  if (source_ == Source::Terminal) {
    tcflush(fd_, TCIFLUSH);
    decoder_.clear();
  }
}

void LinuxClock::sleepUntil(std::uint64_t nanoseconds) {
  for (;;) {
    const std::uint64_t now = monotonicNanoseconds();
    if (now >= nanoseconds) return;
    const WaitResult r = waitForInput(-1, nanoseconds - now);
    if (r.woken) {
      terminal_signals::drainWake();
      if (serve_) serve_();
    }
  }
}

}  // namespace kestrun::platform
