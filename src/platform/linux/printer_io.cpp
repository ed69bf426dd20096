#include <linux/lp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/printer_target.h"

namespace kestrun::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Some printer drivers report a device as always ready and refuse the byte all the same; a
// short rest between such attempts keeps the wait from spinning.
constexpr int kRetryRestMilliseconds = 10;

}  // namespace

ErrorCode errorFromPrinterStatus(int status) {
  // The parallel-port status lines: paper out and select are active high, error active low.
  if (status & LP_POUTPA) return ErrorCode::OutOfPaper;
  if (!(status & LP_PSELECD)) return ErrorCode::DeviceTimeout;
  if (!(status & LP_PERRORP)) return ErrorCode::DeviceFault;
  return ErrorCode::DeviceIOError;
}

ErrorCode writeAllWithin(int fd, std::span<const std::uint8_t> bytes,
                         std::chrono::milliseconds timeout, bool socket,
                         ErrorCode (*mapError)(int fd, int error)) {
  Clock::time_point lastProgress = Clock::now();
  bool refusedWhenReady = false;
  while (!bytes.empty()) {
    const ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                             : ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      lastProgress = Clock::now();
      refusedWhenReady = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return mapError(fd, errno);

    // The device takes nothing for now: wait until it does, or until it has taken nothing
    // for the whole timeout.
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        Clock::now() - lastProgress);
    if (waited >= timeout) return ErrorCode::DeviceTimeout;
    if (refusedWhenReady) ::poll(nullptr, 0, kRetryRestMilliseconds);
    pollfd ready{fd, POLLOUT, 0};
    const int left = static_cast<int>((timeout - waited).count());
    const int polled = ::poll(&ready, 1, left);
    if (polled < 0 && errno != EINTR) return ErrorCode::DeviceIOError;
    refusedWhenReady = polled > 0;
  }
  return ErrorCode::None;
}

}  // namespace kestrun::platform
