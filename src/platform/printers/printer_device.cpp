// LPT1 as a character device at a path: a printer, a serial line, a terminal.

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/printers/printer_errors.h"
#include "platform/printers/target_table.h"

namespace kestrun::platform {

namespace {

// The parallel-port printer driver (lp) and the USB printer class driver (usblp).
constexpr unsigned kParallelPrinterMajor = 6;
constexpr unsigned kUsbMajor = 180;
constexpr unsigned kUsbPrinterMinors = 16;

bool isPrinterDevice(const struct stat& info) {
  const unsigned major = major(info.st_rdev);
  return major == kParallelPrinterMajor ||
         (major == kUsbMajor && minor(info.st_rdev) < kUsbPrinterMinors);
}

ErrorCode deviceError(int fd, int error) {
  if (error == EIO) {
    // The printer drivers say only EIO for off line and for a printer error; the status
    // lines tell them apart.
    int status = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && isPrinterDevice(info) &&
        ::ioctl(fd, LPGETSTATUS, &status) == 0) {
      return errorFromPrinterStatus(status);
    }
  }
  return printerWriteError(error);
}

}  // namespace

OpenedTarget openDeviceTarget(const TargetRequest& request) {
  const std::string& path = request.address;
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {ErrorCode::DeviceUnavailable, nullptr};
  auto target = std::make_unique<DescriptorTarget>(fd, request.timeout, deviceError);
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  if (::isatty(fd)) {
    if (!target->makeRaw()) return {ErrorCode::DeviceUnavailable, nullptr};
  } else if (isPrinterDevice(info)) {
    // Out of paper or off line fails the write at once instead of waiting for ever.
    ::ioctl(fd, LPABORT, 1);
  }
  return {ErrorCode::None, std::move(target)};
}

}  // namespace kestrun::platform
