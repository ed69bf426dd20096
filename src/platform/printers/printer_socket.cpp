// LPT1 as a raw network printer (AppSocket, "JetDirect"): one TCP connection per envelope,
// opened at its first byte. The envelope has printed when the printer has taken the last byte
// and the job's end, and closes its side of the connection cleanly.

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "platform/printers/printer_errors.h"
#include "platform/printers/target_table.h"

namespace kestrun::platform {

namespace {

constexpr const char* kDefaultPort = "9100";
// How often the end of a job looks at the connection: for the acknowledgement of its last
// bytes, the printer's end of file, a reset.
constexpr std::chrono::milliseconds kEndCheckInterval{5};
// How long the job's end waits, once the printer has taken every byte, for the printer to end
// its side first: the time a clean close takes more.
constexpr std::chrono::milliseconds kHalfCloseWatch{50};
// How long the job's end then waits for the reset of a printer that ended its side first.
constexpr std::chrono::milliseconds kResetWait{500};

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

  // The end of the data goes to the printer once it has taken every byte of the job; it has
  // printed the job when it then closes its side in turn. Whatever it sends back meanwhile is
  // read and dropped. A reset is a failure, and no end while the printer takes nothing for the
  // timeout a timeout.
  //
  // A printer may end its side before the job's end has reached it, and then either read on
  // or drop the rest: when it closes with bytes unread, its kernel resets the connection, which
  // shows here only while this side is still open. Once both ends have met, the close is clean
  // whatever the printer read. So the job's own end waits a short while for such an end of the
  // printer's once every byte is taken, and when one has come, a while longer for its reset.
  ErrorCode awaitPrinterEnd() {
    using Clock = DeviceProgress::Clock;
    DeviceProgress progress(fd_);
    std::optional<Clock::time_point> takenAt;  // every byte of the job taken by the printer
    std::optional<Clock::time_point> endedAt;  // the printer's end of its side
    for (;;) {
      const ErrorCode failed = readBack(endedAt);
      if (failed != ErrorCode::None) return failed;
      progress.look();
      if (progress.queued() == 0) {
        if (!takenAt) takenAt = Clock::now();
        if (endedAt ? Clock::now() - *endedAt >= kResetWait
                    : Clock::now() - *takenAt >= kHalfCloseWatch) {
          break;
        }
      }
      if (!waitForPrinter(progress, !endedAt)) return timedOutOrBroken(progress);
    }
    if (::shutdown(fd_, SHUT_WR) != 0) return socketError(fd_, errno);
    if (endedAt) return ErrorCode::None;  // both ends have met

    // The printer's end, after the job's: every byte and the job's end taken, and no reset.
    DeviceProgress end(fd_);
    for (;;) {
      const ErrorCode failed = readBack(endedAt);
      if (failed != ErrorCode::None) return failed;
      end.look();
      if (endedAt && end.queued() == 0) return ErrorCode::None;
      if (!waitForPrinter(end, !endedAt)) return timedOutOrBroken(end);
    }
  }

  // Reads what the printer sent back, and drops it; `endedAt` is set when its end of file
  // comes. The connection's error, a reset among them, is the failure.
  ErrorCode readBack(std::optional<DeviceProgress::Clock::time_point>& endedAt) {
    while (!endedAt) {
      char discard[4096];
      const ssize_t n = ::recv(fd_, discard, sizeof discard, MSG_DONTWAIT);
      if (n == 0) endedAt = DeviceProgress::Clock::now();
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return socketError(fd_, errno);
      if (n < 0) break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    return error != 0 ? socketError(fd_, error) : ErrorCode::None;
  }

  // Waits a little for the printer: for what it sends while it may still send, else by the
  // clock alone (its socket stays readable after its end of file). False once it has taken
  // nothing for the timeout, or when the wait fails.
  bool waitForPrinter(const DeviceProgress& progress, bool readable) {
    const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(progress.idle());
    if (idle >= timeout_) return false;
    const auto wait = std::min(timeout_ - idle, kEndCheckInterval);
    pollfd ready{fd_, POLLIN, 0};
    const int polled =
        ::poll(readable ? &ready : nullptr, readable ? 1 : 0, static_cast<int>(wait.count()) + 1);
    return polled >= 0 || errno == EINTR;
  }

  ErrorCode timedOutOrBroken(const DeviceProgress& progress) const {
    return progress.idle() >= timeout_ ? ErrorCode::DeviceTimeout : ErrorCode::DeviceIOError;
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
