#pragma once

// A pseudo-terminal standing in as the printer device: the program opens and writes the
// slave, whose path is what KESTRUN_LPT1 names, and the test reads the master. The slave is
// held open here too, so that the master never sees a hang-up between the program's opens,
// and keeps its default (cooked) modes: only a program that puts the device in raw mode gets
// its line ends and control bytes through unchanged.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace kestrun::testing {

class PtyPrinter {
 public:
  PtyPrinter() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("pseudo-terminal");
    }
    path_ = ptsname(master_);
    slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error("pseudo-terminal slave");
  }
  ~PtyPrinter() {
    close(slave_);
    close(master_);
  }
  PtyPrinter(const PtyPrinter&) = delete;
  PtyPrinter& operator=(const PtyPrinter&) = delete;

  const std::string& path() const { return path_; }
  int master() const { return master_; }

  termios slaveSettings() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    return settings;
  }

  // Reads until `count` bytes have come or nothing more comes for `quiet`.
  std::string read(std::size_t count, std::chrono::milliseconds quiet = std::chrono::seconds(2)) {
    std::string received;
    while (received.size() < count) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) break;
      const std::string got = take();
      if (got.empty()) break;
      received += got;
    }
    return received;
  }

  // What has arrived by now, without waiting.
  std::string take() {
    std::string received;
    char buffer[65536];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace kestrun::testing
