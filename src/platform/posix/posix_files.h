#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/notes.h"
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
  // A hidden file (.NAME.XXXXXX) in the folder of `beside`, with its permissions.
  Result<TemporaryFile> createBeside(std::string_view beside) override;
  ErrorCode rename(std::string_view from, std::string_view to) override;
  ErrorCode remove(std::string_view name) override;

  // The folder that names are opened in (empty for the current directory), and the names of
  // the books there: a book of these that is not there is noted.
  void setFolder(std::string folder, std::vector<std::string> books = {}) {
    folder_ = std::move(folder);
    books_ = std::move(books);
  }
  const std::string& folder() const { return folder_; }
  // A book that was not found, where it was looked for and how to start (notes.h).
  const Notes& notes() const { return notes_; }

 private:
  void noteMissing(std::string_view name);

  std::chrono::milliseconds lockWait_;
  std::string folder_;
  std::vector<std::string> books_;
  Notes notes_;
};

// The error code of a failed open, read, write or other file call, from its errno.
ErrorCode openErrorCode(int error, bool creating);
ErrorCode transferErrorCode(int error);

}  // namespace kestrun::platform
