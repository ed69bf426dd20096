#pragma once

// The program under test on a pseudo-terminal of its own, for the figures measured from
// outside the built binary.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrun_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The program on a pseudo-terminal of its own, as in a terminal window of 80x25.
class PtyProgram {
 public:
  PtyProgram(const std::string& binary, const fs::path& dir, const std::vector<std::string>& env) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      setenv("COLORTERM", "truecolor", 1);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }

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
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  Clock::time_point lastByte_;
};

}  // namespace kestrun_bench
