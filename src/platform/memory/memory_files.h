#pragma once

#include "platform/platform.h"

namespace kestrun::platform {

// Book files held in memory.
class MemoryFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(std::string_view name, OpenMode mode) override;
};

}  // namespace kestrun::platform
