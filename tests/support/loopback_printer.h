#pragma once

// A network printer on a loopback TCP port that ends each connection its own way: it reads the
// job and closes, resets at once, closes without reading, never closes, stops reading part
// way, or ends its side part way and drops the rest. It keeps the bytes it read on each
// connection, and it also finds the test's own end of the connection, so that a test can see
// how many bytes have left the program.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrun::testing {

class LoopbackPrinter {
 public:
  enum class Ending {
    ReadsAllAndCloses,    // a printer that prints the job
    RepliesAndCloses,     // the same, sending a status line back first
    ResetsAtOnce,         // accepts and resets the connection
    ClosesAtOnce,         // accepts and closes without reading a byte
    ReadsAllNeverCloses,  // takes the whole job, then holds the connection open
    StopsReading,         // takes `readLimit` bytes, then nothing more, holding on
    ReadsSomeAndCloses,   // takes `readLimit` bytes, then closes
    ReadsSlowly,          // takes the job a few kilobytes at a time with rests, then closes
    HalfClosesAndDrops,   // takes `readLimit` bytes, ends its side, and 50 ms later closes
                          // with the rest unread (the kernel resets the connection)
  };

  explicit LoopbackPrinter(Ending ending, std::size_t readLimit = 0)
      : ending_(ending), readLimit_(readLimit) {
    listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listening_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listening_, 8) != 0 ||
        ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("loopback printer");
    }
    port_ = ntohs(address.sin_port);
    if (ending_ == Ending::ReadsSlowly) {
      // A small window, so that the job waits in the program's socket, not in this one.
      const int small = 4096;
      ::setsockopt(listening_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackPrinter() {
    stopping_ = true;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], "x", 1);
    ::shutdown(listening_, SHUT_RDWR);
    thread_.join();
    for (int fd : {listening_, stopPipe_[0], stopPipe_[1]}) ::close(fd);
    for (int fd : held_) ::close(fd);
  }
  LoopbackPrinter(const LoopbackPrinter&) = delete;
  LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

  std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }

  // The bytes read on each connection, in order, once this side is done reading it (before a
  // close of its own).
  std::vector<std::string> connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
  }

  // Bytes read so far, over all connections, and when the last of them was read.
  std::size_t bytesRead() const { return read_.load(); }
  std::chrono::steady_clock::time_point lastRead() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastRead_.load()));
  }

  // The bytes that have left the program on the last connection: read here, waiting here,
  // and still queued on the program's side (unsent or not acknowledged). -1 before the first
  // connection or when the program's end is gone.
  long long bytesSent() const {
    const int held = lastHeld_.load();
    const int mine = clientSocketOf(clientPort_.load());
    if (held < 0 || mine < 0) return -1;
    int waiting = 0;
    int queued = 0;
    if (::ioctl(held, FIONREAD, &waiting) != 0 || ::ioctl(mine, TIOCOUTQ, &queued) != 0) {
      return -1;
    }
    return static_cast<long long>(read_.load()) + waiting + queued;
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{listening_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || stopping_ || (fds[1].revents & POLLIN)) return;
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      const int connection =
          ::accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (connection < 0) return;
      clientPort_ = ntohs(peer.sin_port);
      switch (ending_) {
        case Ending::ResetsAtOnce: {
          const linger reset{1, 0};
          ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
          ::close(connection);
          break;
        }
        case Ending::ClosesAtOnce:
          ::close(connection);
          break;
        case Ending::ReadsSlowly:
          readUntilEnd(connection, SIZE_MAX, 4096);
          ::close(connection);
          break;
        case Ending::ReadsAllAndCloses:
        case Ending::RepliesAndCloses:
        case Ending::ReadsSomeAndCloses:
          if (ending_ == Ending::RepliesAndCloses) {
            [[maybe_unused]] const ssize_t n = ::send(connection, "READY\r\n", 7, MSG_NOSIGNAL);
          }
          readUntilEnd(connection, ending_ == Ending::ReadsSomeAndCloses ? readLimit_ : SIZE_MAX);
          ::close(connection);
          break;
        case Ending::HalfClosesAndDrops:
          readUntilEnd(connection, readLimit_);
          ::shutdown(connection, SHUT_WR);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          ::close(connection);
          break;
        case Ending::ReadsAllNeverCloses:
        case Ending::StopsReading:
          readUntilEnd(connection, ending_ == Ending::StopsReading ? readLimit_ : SIZE_MAX);
          held_.push_back(connection);
          lastHeld_ = connection;
          break;
      }
    }
  }

  // Reads up to `limit` bytes in all or to the end of the data, whichever comes first; with
  // `slowly`, that many bytes at a time with a rest of a millisecond after each.
  void readUntilEnd(int connection, std::size_t limit, std::size_t slowly = 0) {
    char buffer[1 << 16];
    std::string received;
    while (received.size() < limit && !stopping_) {
      pollfd fds[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) break;
      const std::size_t want =
          std::min(slowly > 0 ? slowly : sizeof buffer, limit - received.size());
      const ssize_t n = ::recv(connection, buffer, want, 0);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
      read_ += static_cast<std::size_t>(n);
      lastRead_ = std::chrono::steady_clock::now().time_since_epoch().count();
      if (slowly > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(mutex_);
    connections_.push_back(std::move(received));
  }

  // This process's socket whose local port is `port`, or -1.
  static int clientSocketOf(int port) {
    if (port <= 0) return -1;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    int found = -1;
    while (dirent* entry = ::readdir(fds)) {
      const int fd = std::atoi(entry->d_name);
      sockaddr_in local{};
      socklen_t length = sizeof local;
      if (fd > 2 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
          local.sin_family == AF_INET && ntohs(local.sin_port) == port) {
        found = fd;
        break;
      }
    }
    ::closedir(fds);
    return found;
  }

  Ending ending_;
  std::size_t readLimit_;
  int listening_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> read_{0};
  std::atomic<std::chrono::steady_clock::rep> lastRead_{0};
  std::atomic<int> clientPort_{0};
  std::atomic<int> lastHeld_{-1};
  std::vector<int> held_;
  mutable std::mutex mutex_;
  std::vector<std::string> connections_;
  std::thread thread_;
};

}  // namespace kestrun::testing
