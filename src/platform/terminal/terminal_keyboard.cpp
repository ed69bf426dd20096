#include "platform/terminal/terminal_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/terminal/terminal_signals.h"

namespace kestrun::platform {

std::optional<Key> WaitingKeyboard::readKey() {
  for (;;) {
    if (terminal_signals::takeInterrupt()) return Key::named(KeyName::CtrlBreak);
    if (auto key = next()) return key;
    if (ended_) return std::nullopt;
    const WaitResult r = waitForInput(fd_, waitLimit(), hooks_);
    if (r.readable && !readInput()) ended_ = true;
  }
}

std::optional<Key> WaitingKeyboard::pollKey() {
  if (terminal_signals::takeInterrupt()) return Key::named(KeyName::CtrlBreak);
  for (;;) {
    if (auto key = next()) return key;
    if (ended_) return std::nullopt;
    const WaitResult r = waitForInput(fd_, std::uint64_t{0}, hooks_);
    if (r.woken && terminal_signals::takeInterrupt()) return Key::named(KeyName::CtrlBreak);
    if (!r.readable) return next();
    if (!readInput()) ended_ = true;
  }
}

// ---------------------------------------------------------------------------------------------

TerminalKeyboard::TerminalKeyboard(int fd, std::vector<KeySequence> terminalKeys,
                                   const WaitHooks& hooks, CharacterSet charset,
                                   std::uint64_t escapeDelayNanoseconds)
    : WaitingKeyboard(fd, hooks),
      decoder_(std::move(terminalKeys), std::move(charset)),
      escapeDelay_(escapeDelayNanoseconds) {}

bool TerminalKeyboard::readInput() {
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;  // the terminal is gone
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    // The delay for the rest of an unfinished sequence counts from the last bytes that came,
    // also when the sequence's start came behind keys that are still to be taken.
    lastInput_ = monotonicNanoseconds();
    return true;
  }
}

std::optional<Key> TerminalKeyboard::next() {
  if (auto key = decoder_.next()) return key;
  if (!decoder_.pending() || monotonicNanoseconds() - lastInput_ < escapeDelay_) {
    return std::nullopt;
  }
  // Bytes that came while the program was busy may finish the sequence: they are read first,
  // and only a sequence that nothing followed for the whole delay is taken as it stands.
  pollfd input{fd_, POLLIN, 0};
  if (::poll(&input, 1, 0) > 0) return std::nullopt;
  decoder_.expire();
  return decoder_.next();
}

std::optional<std::uint64_t> TerminalKeyboard::waitLimit() const {
  if (!decoder_.pending()) return std::nullopt;
  const std::uint64_t waited = monotonicNanoseconds() - lastInput_;
  return waited >= escapeDelay_ ? 0 : escapeDelay_ - waited;
}

void TerminalKeyboard::discardTypeAhead() {
  terminal_signals::clearInterrupt();
  tcflush(fd_, TCIFLUSH);
  decoder_.clear();
}

// ---------------------------------------------------------------------------------------------

bool RedirectedKeyboard::readInput() {
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    if (n <= 0) return false;
    break;
  }
  if (byte == 13) {
    key_ = Key::character(13);
  } else if (byte == 10) {
    key_.reset();
  } else if (byte == 0) {
    key_ = Key::named(KeyName::CtrlTwo);
  } else {
    key_ = Key::character(byte);
  }
  return true;
}

std::optional<Key> RedirectedKeyboard::next() { return std::exchange(key_, std::nullopt); }

void RedirectedKeyboard::discardTypeAhead() {
  // Redirected input is the program's data: nothing of it is thrown away.
  terminal_signals::clearInterrupt();
}

}  // namespace kestrun::platform
