// LPT1 as a regular file that the jobs are appended to, created when missing.

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/printers/printer_errors.h"
#include "platform/printers/signal_held.h"
#include "platform/printers/target_table.h"

namespace kestrun::platform {

namespace {

ErrorCode fileError(int, int error) { return printerWriteError(error); }

// A file-size limit (a shell's ulimit -f, a quota by size) stops a file from growing with a
// signal whose default ends the process: it is held back while the bytes are written, which
// then fail with EFBIG, a printer out of paper.
class FileTarget : public DescriptorTarget {
 public:
  using DescriptorTarget::DescriptorTarget;
  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    SignalHeld fileSizeLimit(SIGXFSZ);
    return DescriptorTarget::write(bytes);
  }
};

}  // namespace

OpenedTarget openFileTarget(const TargetRequest& request) {
  const std::string& path = request.address;
  if (path.empty()) return {ErrorCode::DeviceUnavailable, nullptr};
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return {ErrorCode::DeviceUnavailable, nullptr};
  auto target = std::make_unique<FileTarget>(fd, request.timeout, fileError);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  return {ErrorCode::None, std::move(target)};
}

}  // namespace kestrun::platform
