#pragma once

// The program under test on a pseudo-terminal of its own, as in a terminal window: keys
// written to it, and the bytes it writes read back (for the tests of the terminal's bytes,
// and the figures measured from outside the built binary).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/processes.h"

namespace kestrun::testing {

// The program on a pseudo-terminal of its own, as in a terminal window of 80x25.
class PtyProgram {
 public:
  using Clock = std::chrono::steady_clock;

  PtyProgram(const std::string& binary, const std::filesystem::path& dir,
             const std::vector<std::string>& env)
      : PtyProgram({binary}, options(dir, env)) {}
  // `argv` started with `options` (given a pseudo-terminal of 80x25); one still running at the
  // end is sent `stopSignal`.
  PtyProgram(const std::vector<std::string>& argv, ChildOptions options, int stopSignal = SIGTERM)
      : stopSignal_(stopSignal) {
    options.pseudoTerminal = std::make_pair(80, 25);
    const Child child = startChild(argv, options);
    pid_ = child.pid;
    master_ = child.terminal;
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0) {
      kill(pid_, stopSignal_);
      waitChild(pid_);
    }
    close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  pid_t pid() const { return pid_; }
  int master() const { return master_; }

  void send(const std::string& keys) const {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("write to the terminal");
    }
  }

  // Reads until `quiet` passes with nothing new (after `until` has been seen, when given, or
  // at most `timeout`); returns what arrived and notes when its last byte came.
  std::string read(std::chrono::milliseconds quiet, const std::string& until = "",
                   std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::string got;
    const auto end = Clock::now() + timeout;
    lastByte_ = Clock::now();
    for (;;) {
      const bool seen = until.empty() || got.find(until) != std::string::npos;
      const auto now = Clock::now();
      if (now >= end) break;
      if (seen && now - lastByte_ >= quiet) break;
      pollfd ready{master_, POLLIN, 0};
      poll(&ready, 1, 5);
      char buffer[65536];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
        lastByte_ = Clock::now();
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        break;
      }
    }
    return got;
  }

  Clock::time_point lastByte() const { return lastByte_; }

  int waitForExit() {
    const int status = waitChild(pid_);
    pid_ = -1;
    return status;
  }
  // The exit status once the program has ended; nullopt while it runs.
  std::optional<int> ended() {
    if (pid_ <= 0) return std::nullopt;
    const std::optional<int> status = childEnded(pid_);
    if (status) pid_ = -1;
    return status;
  }

 private:
  static ChildOptions options(const std::filesystem::path& dir,
                              const std::vector<std::string>& env) {
    ChildOptions options;
    options.directory = dir;
    options.environment = {"TERM=xterm-256color", "COLORTERM=truecolor", "LC_ALL=C.UTF-8"};
    options.environment.insert(options.environment.end(), env.begin(), env.end());
    return options;
  }

  int stopSignal_ = SIGTERM;
  pid_t pid_ = -1;
  int master_ = -1;
  Clock::time_point lastByte_;
};

}  // namespace kestrun::testing
