// LPT1 as a raw network printer (AppSocket, "JetDirect"): one TCP connection per envelope,
// opened at its first byte. The envelope has printed when the printer, after the last byte,
// closes its side of the connection cleanly.

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/printers/printer_errors.h"
#include "platform/printers/target_table.h"

namespace kestrun::platform {

namespace {

constexpr const char* kDefaultPort = "9100";
// How often the end of a job looks for the acknowledgement of its last bytes after the
// printer has closed.
constexpr std::chrono::milliseconds kEndCheckInterval{5};

ErrorCode socketError(int, int error) { return printerWriteError(error); }

// Connects within the timeout; -1 when the host cannot be reached or refuses.
int connectWithin(const addrinfo& address, std::chrono::milliseconds timeout) {
  const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd ready{fd, POLLOUT, 0};
    int polled = 0;
    do {
      polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    } while (polled < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    // A printer that took the connection and reset it at once was reached all the same: the
    // first write reports the failure.
    if (polled > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
        (error == 0 || error == ECONNRESET || error == EPIPE)) {
      return fd;
    }
  }
  ::close(fd);
  return -1;
}

class SocketTarget : public PrinterTarget {
 public:
  SocketTarget(std::string host, std::string port, std::chrono::milliseconds timeout)
      : host_(std::move(host)), port_(std::move(port)), timeout_(timeout) {}
  ~SocketTarget() override { disconnect(); }
  SocketTarget(const SocketTarget&) = delete;
  SocketTarget& operator=(const SocketTarget&) = delete;

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    if (fd_ < 0 && !connect()) return ErrorCode::DeviceUnavailable;
    return writeAllWithin(fd_, bytes, timeout_, true, socketError);
  }

  ErrorCode endJob() override {
    if (fd_ < 0) return ErrorCode::None;
    const ErrorCode ended = awaitPrinterEnd();
    disconnect();
    return ended;
  }

 private:
  bool connect() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found) != 0) return false;
    for (const addrinfo* address = found; address != nullptr && fd_ < 0;
         address = address->ai_next) {
      fd_ = connectWithin(*address, timeout_);
    }
    ::freeaddrinfo(found);
    return fd_ >= 0;
  }

  // The end of the data goes to the printer; it has printed the job when it has taken every
  // byte and closes its side in turn. Whatever it sends back meanwhile is read and dropped. A
  // reset, or an end that leaves bytes of the job untaken (the printer closed without reading
  // them), is a failure; no clean end while the printer takes nothing for the timeout is a
  // timeout.
  ErrorCode awaitPrinterEnd() {
    if (::shutdown(fd_, SHUT_WR) != 0) return socketError(fd_, errno);
    DeviceProgress progress(fd_);
    bool endOfFile = false;
    for (;;) {
      if (!endOfFile) {
        // What came back is dropped; a printer that keeps talking without closing still
        // times out.
        char discard[4096];
        const ssize_t n = ::recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
        if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
          return socketError(fd_, errno);
        }
        endOfFile = n == 0;
      }
      progress.look();
      if (endOfFile) {
        // Closed: cleanly once every byte of the job, and its end, is acknowledged; a reset
        // that follows the close shows as the socket's error.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        if (error != 0) return socketError(fd_, error);
        if (progress.queued() == 0) return ErrorCode::None;
      }
      const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(progress.idle());
      if (idle >= timeout_) return ErrorCode::DeviceTimeout;
      // After the end of file the socket is always readable: wait by the clock alone.
      const auto wait =
          std::min(timeout_ - idle, endOfFile ? kEndCheckInterval : DeviceProgress::kLookInterval);
      pollfd readable{fd_, POLLIN, 0};
      if (::poll(endOfFile ? nullptr : &readable, endOfFile ? 0 : 1,
                 static_cast<int>(wait.count()) + 1) < 0 &&
          errno != EINTR) {
        return ErrorCode::DeviceIOError;
      }
    }
  }

  void disconnect() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
  }

  std::string host_;
  std::string port_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
};

}  // namespace

OpenedTarget openSocketTarget(const TargetRequest& request) {
  const std::string& address = request.address;
  std::string host;
  std::string rest;
  if (address.starts_with('[')) {
    const std::size_t close = address.find(']');
    if (close == std::string::npos) return {ErrorCode::DeviceUnavailable, nullptr};
    host = address.substr(1, close - 1);
    rest = address.substr(close + 1);
  } else {
    const std::size_t colon = address.find(':');
    host = address.substr(0, colon);
    if (colon != std::string::npos) rest = address.substr(colon);
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::string port = kDefaultPort;
  if (!rest.empty()) {
    if (rest.front() != ':') return {ErrorCode::DeviceUnavailable, nullptr};
    port = rest.substr(1);
    unsigned number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (error != std::errc{} || end != port.data() + port.size() || number == 0 || number > 65535) {
      return {ErrorCode::DeviceUnavailable, nullptr};
    }
  }
  if (host.empty() || host.find('/') != std::string::npos)
    return {ErrorCode::DeviceUnavailable, nullptr};
  return {ErrorCode::None, std::make_unique<SocketTarget>(host, port, request.timeout)};
}

}  // namespace kestrun::platform
