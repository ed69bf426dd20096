#include "platform/memory/memory_files.h"

namespace kestrun::platform {

// Filled in with the address books.
Result<std::unique_ptr<File>> MemoryFileSystem::open(std::string_view, OpenMode) {
  return {ErrorCode::FileNotFound, nullptr};
}

}  // namespace kestrun::platform
