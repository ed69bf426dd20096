#pragma once

#include "platform/platform.h"

namespace kestrun::platform {

// Book files in the current directory through POSIX calls.
class PosixFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(std::string_view name, OpenMode mode) override;
};

}  // namespace kestrun::platform
