#pragma once

#include <chrono>

#include "platform/platform.h"

namespace kestrun::platform {

// Book files in the current directory through POSIX calls. Every failure becomes the error
// code the program reports for it.
class PosixFileSystem : public FileSystem {
 public:
  // lockWait: how long File::lock waits for another program to release the file.
  explicit PosixFileSystem(std::chrono::milliseconds lockWait = std::chrono::seconds(3))
      : lockWait_(lockWait) {}
  Result<std::unique_ptr<File>> open(std::string_view name, OpenMode mode) override;
  // A hidden file (.NAME.XXXXXX) in the folder of `beside`, with its permissions.
  Result<TemporaryFile> createBeside(std::string_view beside) override;
  ErrorCode rename(std::string_view from, std::string_view to) override;
  ErrorCode remove(std::string_view name) override;

 private:
  std::chrono::milliseconds lockWait_;
};

// The error code of a failed open, read, write or other file call, from its errno.
ErrorCode openErrorCode(int error, bool creating);
ErrorCode transferErrorCode(int error);

}  // namespace kestrun::platform
