// LPT1 as a character device at a path, or as a regular file that the jobs are appended to.

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/printers/printer_target.h"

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
  switch (error) {
    case ENOSPC:
      return ErrorCode::OutOfPaper;
    case ENODEV:
    case ENXIO:
      return ErrorCode::DeviceUnavailable;  // unplugged
    case ETIMEDOUT:
      return ErrorCode::DeviceTimeout;
    case EIO: {
      // The printer drivers say only EIO for off line and for a printer error; the status
      // lines tell them apart.
      int status = 0;
      struct stat info {};
      if (::fstat(fd, &info) == 0 && isPrinterDevice(info) &&
          ::ioctl(fd, LPGETSTATUS, &status) == 0) {
        return errorFromPrinterStatus(status);
      }
      return ErrorCode::DeviceIOError;
    }
    default:
      return ErrorCode::DeviceIOError;
  }
}

ErrorCode fileError(int, int error) {
  return error == ENOSPC || error == EDQUOT ? ErrorCode::OutOfPaper : ErrorCode::DeviceIOError;
}

class DescriptorTarget : public PrinterTarget {
 public:
  DescriptorTarget(int fd, std::chrono::milliseconds timeout, ErrorCode (*mapError)(int, int))
      : fd_(fd), timeout_(timeout), mapError_(mapError) {}
  ~DescriptorTarget() override {
    if (terminal_) ::tcsetattr(fd_, TCSANOW, &savedTerminal_);
    ::close(fd_);
  }
  DescriptorTarget(const DescriptorTarget&) = delete;
  DescriptorTarget& operator=(const DescriptorTarget&) = delete;

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    return writeAllWithin(fd_, bytes, timeout_, false, mapError_);
  }

  // A terminal-type device passes every byte unchanged: no CR or LF translation, no flow
  // control characters. Its settings are put back when the device is closed.
  bool makeRaw() {
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) return false;
    savedTerminal_ = settings;
    ::cfmakeraw(&settings);
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) return false;
    terminal_ = true;
    return true;
  }

 private:
  int fd_;
  std::chrono::milliseconds timeout_;
  ErrorCode (*mapError_)(int, int);
  bool terminal_ = false;
  termios savedTerminal_{};
};

}  // namespace

OpenedTarget openDeviceTarget(const std::string& path, std::chrono::milliseconds timeout) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {ErrorCode::DeviceUnavailable, nullptr};
  auto target = std::make_unique<DescriptorTarget>(fd, timeout, deviceError);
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

OpenedTarget openFileTarget(const std::string& path, std::chrono::milliseconds timeout) {
  if (path.empty()) return {ErrorCode::DeviceUnavailable, nullptr};
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return {ErrorCode::DeviceUnavailable, nullptr};
  auto target = std::make_unique<DescriptorTarget>(fd, timeout, fileError);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  return {ErrorCode::None, std::move(target)};
}

}  // namespace kestrun::platform
