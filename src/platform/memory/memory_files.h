#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrun::platform {

// One file of the memory file system.
struct MemoryFileState {
  std::string bytes;           // the contents as a reader sees them
  std::string durable;         // what has reached the device: the contents at the last sync
  bool readOnly = false;       // opening it to write is refused
  bool directory = false;      // a directory of that name: every open is refused
  bool lockedByOther = false;  // another program holds its lock
};

// Book files held in memory, with faults on demand.
class MemoryFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(std::string_view name, OpenMode mode) override;
  Result<TemporaryFile> createBeside(std::string_view beside) override;
  ErrorCode rename(std::string_view from, std::string_view to) override;
  ErrorCode remove(std::string_view name) override;

  // Puts a file with these bytes, as if it had been on the disk for a while (durable too).
  MemoryFileState& put(std::string_view name, std::string_view bytes);
  bool exists(std::string_view name) const;
  // The file's state; the file must exist.
  MemoryFileState& file(std::string_view name);
  const std::string& contents(std::string_view name) { return file(name).bytes; }
  // The names of the files, in order.
  std::vector<std::string> names() const;

  // Faults. Each stays until the test clears it.
  ErrorCode openFault = ErrorCode::None;    // every open fails with this code
  ErrorCode createFault = ErrorCode::None;  // creating a missing file fails with this code
  // The bytes the disk can still take; a write that passes them is cut there and fails
  // with "Disk full". No limit when empty.
  std::optional<std::size_t> freeSpace;
  // Reads fail with this code once readFaultAfter bytes have been read (in all files).
  ErrorCode readFault = ErrorCode::None;
  std::size_t readFaultAfter = 0;
  ErrorCode writeFault = ErrorCode::None;  // every write fails with this, writing nothing
  ErrorCode syncFault = ErrorCode::None;
  ErrorCode closeFault = ErrorCode::None;
  ErrorCode createBesideFault = ErrorCode::None;  // making a temporary file fails
  // Renames fail with this code once renamesBeforeFault of them have succeeded.
  ErrorCode renameFault = ErrorCode::None;
  int renamesBeforeFault = 0;
  ErrorCode removeFault = ErrorCode::None;
  // Called when a file asks for its lock, with the file's name, before the lock is given: a
  // test can play another program there, which has just opened the same file.
  std::function<void(std::string_view name)> beforeLock;

  // What happened.
  int openNow = 0;   // files open at this moment
  int mostOpen = 0;  // the most files open at one time
  int opens = 0;
  int renames = 0;
  std::size_t bytesRead = 0;

 private:
  friend class MemoryFile;
  int temporaries_ = 0;
  std::map<std::string, std::shared_ptr<MemoryFileState>, std::less<>> files_;
};

}  // namespace kestrun::platform
