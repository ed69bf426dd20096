#pragma once

// The book files in the browser's own storage (IndexedDB, kept by the page per site). A file
// is read whole from the storage when it is opened, and worked on in memory; sync() stores
// it whole, in one transaction that is durable before it completes, so that a line being
// added is either stored with the file or not at all. Two tabs of the site share the books:
// lock() takes the book's lock (the Web Locks API) and reads the book again, as another tab
// may have added to it meanwhile.

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kestrun::platform {

class WebFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(std::string_view name, OpenMode mode) override;
  // The browser runs the program alone, which only ever adds to a book: the commands that
  // write a book anew (kestrun remove, check --repair) are not offered here, and a file is
  // never written beside a book, renamed or removed.
  Result<TemporaryFile> createBeside(std::string_view) override {
    return {ErrorCode::PathFileAccessError, {}};
  }
  ErrorCode rename(std::string_view, std::string_view) override {
    return ErrorCode::PathFileAccessError;
  }
  ErrorCode remove(std::string_view) override { return ErrorCode::PathFileAccessError; }
};

}  // namespace kestrun::platform
