#include "platform/linux/posix_files.h"

namespace kestrun::platform {

// Filled in with the address books.
Result<std::unique_ptr<File>> PosixFileSystem::open(std::string_view, OpenMode) {
  return {ErrorCode::FileNotFound, nullptr};
}

}  // namespace kestrun::platform
