#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/printers/printer_target.h"

namespace kestrun::platform {

namespace {

// Some printer drivers report a device as always ready and refuse the byte all the same; a
// short rest between such attempts keeps the wait from spinning.
constexpr int kRetryRestMilliseconds = 10;

// The bytes the kernel still holds for the device; 0 when it cannot say.
std::int64_t queuedInKernel(int fd) {
  int queued = 0;
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return queued;
}

}  // namespace

DeviceProgress::DeviceProgress(int fd)
    : fd_(fd), handed_(queuedInKernel(fd)), lastProgress_(Clock::now()) {}

void DeviceProgress::handedOver(std::size_t n) {
  handed_ += static_cast<std::int64_t>(n);
  look();
}

void DeviceProgress::look() {
  const std::int64_t taken = handed_ - queuedInKernel(fd_);
  if (taken > lastTaken_) {
    lastTaken_ = taken;
    lastProgress_ = Clock::now();
  }
}

std::int64_t DeviceProgress::queued() const { return handed_ - lastTaken_; }

ErrorCode writeAllWithin(int fd, std::span<const std::uint8_t> bytes,
                         std::chrono::milliseconds timeout, bool socket,
                         ErrorCode (*mapError)(int fd, int error)) {
  DeviceProgress progress(fd);
  bool refusedWhenReady = false;
  while (!bytes.empty()) {
    const ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                             : ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      progress.handedOver(static_cast<std::size_t>(n));
      refusedWhenReady = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return mapError(fd, errno);

    // The device takes nothing for now: wait until it is ready for more, looking now and then
    // whether it still takes what it holds. Once it has taken nothing for the whole timeout,
    // it has timed out; no further write is tried, so a few bytes more that it would hold
    // cannot start the wait again.
    if (refusedWhenReady) ::poll(nullptr, 0, kRetryRestMilliseconds);
    for (;;) {
      progress.look();
      const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(progress.idle());
      if (idle >= timeout) return ErrorCode::DeviceTimeout;
      pollfd ready{fd, POLLOUT, 0};
      const auto wait = std::min(timeout - idle, DeviceProgress::kLookInterval);
      const int polled = ::poll(&ready, 1, static_cast<int>(wait.count()) + 1);
      if (polled < 0 && errno != EINTR) return ErrorCode::DeviceIOError;
      if (polled > 0) break;
    }
    refusedWhenReady = true;
  }
  return ErrorCode::None;
}

DescriptorTarget::~DescriptorTarget() {
  if (terminal_) ::tcsetattr(fd_, TCSANOW, &savedTerminal_);
  ::close(fd_);
}

bool DescriptorTarget::makeRaw() {
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0) return false;
  savedTerminal_ = settings;
  ::cfmakeraw(&settings);
  if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return false;
  terminal_ = true;
  return true;
}

}  // namespace kestrun::platform
