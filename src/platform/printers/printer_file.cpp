// LPT1 as a regular file that the jobs are appended to, created when missing.

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/printers/printer_errors.h"
#include "platform/printers/target_table.h"

namespace kestrun::platform {

namespace {

ErrorCode fileError(int, int error) { return printerWriteError(error); }

}  // namespace

OpenedTarget openFileTarget(const TargetRequest& request) {
  const std::string& path = request.address;
  if (path.empty()) return {ErrorCode::DeviceUnavailable, nullptr};
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return {ErrorCode::DeviceUnavailable, nullptr};
  auto target = std::make_unique<DescriptorTarget>(fd, request.timeout, fileError);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  return {ErrorCode::None, std::move(target)};
}

}  // namespace kestrun::platform
