#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace kestrun::platform {

// Book files in the current directory (or in the books folder) through POSIX calls. Every
// failure becomes the error code the program reports for it.
class PosixFileSystem : public FileSystem {
 public:
  // lockWait: how long File::lock waits for another program to release the file.
  explicit PosixFileSystem(std::chrono::milliseconds lockWait = std::chrono::seconds(3))
      : lockWait_(lockWait) {}
  Result<std::unique_ptr<File>> open(std::string_view name, OpenMode mode) override;

  // The folder that names are opened in; empty for the current directory.
  void setFolder(std::string folder) { folder_ = std::move(folder); }
  const std::string& folder() const { return folder_; }

 private:
  std::chrono::milliseconds lockWait_;
  std::string folder_;
};

// The error code of a failed open, read, write or other file call, from its errno.
ErrorCode openErrorCode(int error, bool creating);
ErrorCode transferErrorCode(int error);

}  // namespace kestrun::platform
