#pragma once

// The keyboards on Linux, one for each source of keys: the controlling terminal in raw mode
// through the key decoder, and redirected standard input a byte at a time. Both wait without
// using the CPU (linux_clock.h), and both turn an interrupt from outside (SIGINT) into
// Ctrl-Break.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/linux_clock.h"
#include "platform/terminal/key_decoder.h"

namespace kestrun::platform {

// What the two keyboards share: waiting for input until a key is decoded from it.
class WaitingKeyboard : public Keyboard {
 public:
  std::optional<Key> readKey() override;
  std::optional<Key> pollKey() override;

 protected:
  WaitingKeyboard(int fd, const WaitHooks& hooks) : fd_(fd), hooks_(hooks) {}
  // The next key already read, if any.
  virtual std::optional<Key> next() = 0;
  // Reads what the input has now; false at its end.
  virtual bool readInput() = 0;
  // How long a wait may last before next() has to be asked again (for ever when nullopt).
  virtual std::optional<std::uint64_t> waitLimit() const { return std::nullopt; }

  const int fd_;

 private:
  const WaitHooks& hooks_;
  bool ended_ = false;
};

class TerminalKeyboard : public WaitingKeyboard {
 public:
  // `terminalKeys` are the key strings of the terminal's entry. An Esc that may begin a longer
  // sequence waits `escapeDelayNanoseconds` for the rest.
  // Characters are typed in `charset`.
  TerminalKeyboard(int fd, std::vector<KeySequence> terminalKeys, const WaitHooks& hooks,
                   CharacterSet charset = {}, std::uint64_t escapeDelayNanoseconds = 100'000'000);

  void discardTypeAhead() override;

 private:
  std::optional<Key> next() override;
  bool readInput() override;
  std::optional<std::uint64_t> waitLimit() const override;

  KeyDecoder decoder_;
  std::uint64_t escapeDelay_;
  std::uint64_t lastInput_ = 0;  // when the last bytes were read
};

// A carriage return is Enter, a line feed is ignored, a NUL is Ctrl-2; every other byte is
// its character. One byte is read at a time, so that what the program does not read stays in
// the input.
class RedirectedKeyboard : public WaitingKeyboard {
 public:
  RedirectedKeyboard(int fd, const WaitHooks& hooks) : WaitingKeyboard(fd, hooks) {}

  void discardTypeAhead() override;

 private:
  std::optional<Key> next() override;
  bool readInput() override;

  std::optional<Key> key_;
};

}  // namespace kestrun::platform
