#include "platform/linux/linux_platform.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

namespace kestrun::platform {

// A first platform without the terminal: keys from standard input, nothing drawn.

namespace {

class StdinKeyboard : public Keyboard {
 public:
  std::optional<Key> readKey() override {
    for (;;) {
      unsigned char byte = 0;
      ssize_t n = ::read(0, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      if (byte == 10) continue;
      return Key::character(byte);
    }
  }
  std::optional<Key> pollKey() override { return std::nullopt; }
  void discardTypeAhead() override {}
};

class NoDisplay : public Display {
 public:
  void present(const Screen&) override {}
  void beep() override {}
};

class MonotonicClock : public Clock {
 public:
  std::uint64_t nowNanoseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
  }
  void sleepUntil(std::uint64_t nanoseconds) override {
    timespec ts{static_cast<time_t>(nanoseconds / 1'000'000'000u),
                static_cast<long>(nanoseconds % 1'000'000'000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
};

class StdoutConsole : public SystemConsole {
 public:
  bool stdinIsConsole() override { return false; }
  bool stdoutIsConsole() override { return false; }
  void write(std::string_view text) override {
    while (!text.empty()) {
      ssize_t n = ::write(1, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
};

}  // namespace

struct LinuxPlatform::Impl {
  StdinKeyboard keyboard;
  NoDisplay display;
  MonotonicClock clock;
  StdoutConsole console;
};

LinuxPlatform::LinuxPlatform() : impl_(std::make_unique<Impl>()) {}
LinuxPlatform::~LinuxPlatform() = default;

Display& LinuxPlatform::display() { return impl_->display; }
Keyboard& LinuxPlatform::keyboard() { return impl_->keyboard; }
Clock& LinuxPlatform::clock() { return impl_->clock; }
SystemConsole& LinuxPlatform::systemConsole() { return impl_->console; }
bool LinuxPlatform::startUp() { return true; }
void LinuxPlatform::shutdown() {}

}  // namespace kestrun::platform
