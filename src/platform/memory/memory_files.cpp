/*
 * Keeps files as shared state objects in a map by name, and hands out handles that read and write
 * that state directly, each with its own position. A handle holds its state by shared pointer, so
 * a rename, remove or put can take the state out of the map while open handles go on with the old
 * bytes. Handles also update the file system's counters and obey its fault settings through a
 * reference, so it must outlive them.
 */
#include "platform/memory/memory_files.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kestrun::platform {

class MemoryFile : public File {
 public:
  MemoryFile(MemoryFileSystem& fs, std::string name, std::shared_ptr<MemoryFileState> state,
             bool writable)
      : fs_(fs), name_(std::move(name)), state_(std::move(state)), writable_(writable) {
    ++fs_.openNow;
    fs_.mostOpen = std::max(fs_.mostOpen, fs_.openNow);
    ++fs_.opens;
  }
  ~MemoryFile() override {
    // A handle that close() has already taken off the count must not be taken off twice.
    if (open_) --fs_.openNow;
  }

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    std::size_t allowed = buffer.size();
    // The count of bytes read is shared by all files. With readFaultAfter at 100 and 90 bytes
    // read, a request for 20 succeeds with 10 at most; once the count reaches 100, reads fail.
    if (fs_.readFault != ErrorCode::None) {
      if (fs_.bytesRead >= fs_.readFaultAfter) return {fs_.readFault, 0};
      allowed = std::min(allowed, fs_.readFaultAfter - fs_.bytesRead);
    }
    const std::string& bytes = state_->bytes;
    // The position may lie past the end after a seek or a truncation; that reads as zero bytes,
    // where the bare unsigned subtraction would wrap.
    const std::size_t left = position_ < bytes.size() ? bytes.size() - position_ : 0;
    const std::size_t n = std::min(allowed, left);
    if (n > 0) std::memcpy(buffer.data(), bytes.data() + position_, n);
    position_ += n;
    fs_.bytesRead += n;
    return {ErrorCode::None, n};
  }

  ErrorCode write(std::span<const std::uint8_t> data) override {
    if (!writable_) return ErrorCode::PathFileAccessError;
    if (fs_.writeFault != ErrorCode::None) return fs_.writeFault;
    std::string& bytes = state_->bytes;
    std::size_t n = data.size();
    ErrorCode result = ErrorCode::None;
    const std::size_t end = position_ + n;
    // Only growth costs space, overwriting does not. With 10 bytes held, position 8 and 6 to
    // write, the growth is 4; with 1 byte free, 3 are cut off, so 3 are written and DiskFull is
    // returned.
    const std::size_t growth = end > bytes.size() ? end - bytes.size() : 0;
    if (fs_.freeSpace && growth > *fs_.freeSpace) {
      n -= growth - *fs_.freeSpace;
      result = ErrorCode::DiskFull;
    }
    if (position_ + n > bytes.size()) {
      const std::size_t grown = position_ + n - bytes.size();
      if (fs_.freeSpace) *fs_.freeSpace -= grown;
      bytes.resize(position_ + n);
    }
    std::memcpy(bytes.data() + position_, data.data(), n);
    position_ += n;
    return result;
  }

  ErrorCode seek(std::uint64_t position) override {
    position_ = static_cast<std::size_t>(position);
    return ErrorCode::None;
  }

  Result<std::uint64_t> size() override { return {ErrorCode::None, state_->bytes.size()}; }

  ErrorCode truncate(std::uint64_t length) override {
    if (!writable_) return ErrorCode::PathFileAccessError;
    std::string& bytes = state_->bytes;
    if (length < bytes.size() && fs_.freeSpace) *fs_.freeSpace += bytes.size() - length;
    if (length > bytes.size()) return ErrorCode::DeviceIOError;  // only ever used to shorten
    bytes.resize(static_cast<std::size_t>(length));
    return ErrorCode::None;
  }

  ErrorCode sync() override {
    if (fs_.syncFault != ErrorCode::None) return fs_.syncFault;
    // Writes change only the visible bytes, so the two copies differ from a write until the next
    // successful sync.
    state_->durable = state_->bytes;
    return ErrorCode::None;
  }

  ErrorCode lock() override {
    // The hook runs before the lock flag is read, so what it sets on this file's state decides the
    // result.
    if (fs_.beforeLock) fs_.beforeLock(name_);
    return state_->lockedByOther ? ErrorCode::PermissionDenied : ErrorCode::None;
  }

  bool replaced() override {
    const auto found = fs_.files_.find(name_);
    // Compares the state itself, not the bytes: a removed name, or one now holding another state
    // through rename or put, counts as replaced even with equal contents.
    return found == fs_.files_.end() || found->second != state_;
  }

  ErrorCode close() override {
    // The handle leaves the count even when a close fault is returned, and a second close does not
    // count again.
    if (open_) --fs_.openNow;
    open_ = false;
    return fs_.closeFault;
  }

 private:
  MemoryFileSystem& fs_;
  std::string name_;
  std::shared_ptr<MemoryFileState> state_;
  bool writable_;
  bool open_ = true;
  std::size_t position_ = 0;
};

Result<std::unique_ptr<File>> MemoryFileSystem::open(std::string_view name, OpenMode mode) {
  if (openFault != ErrorCode::None) return {openFault, nullptr};
  auto found = files_.find(name);
  if (found == files_.end()) {
    // Reading never creates a file; the other modes do, and only then does the create fault
    // matter.
    if (mode == OpenMode::Read) return {ErrorCode::FileNotFound, nullptr};
    if (createFault != ErrorCode::None) return {createFault, nullptr};
    found = files_.emplace(std::string(name), std::make_shared<MemoryFileState>()).first;
  }
  const MemoryFileState& state = *found->second;
  if (state.directory) return {ErrorCode::PathFileAccessError, nullptr};
  const bool writable = mode != OpenMode::Read;
  if (writable && state.readOnly) return {ErrorCode::PathFileAccessError, nullptr};
  return {ErrorCode::None, std::make_unique<MemoryFile>(*this, found->first, found->second, writable)};
}

Result<TemporaryFile> MemoryFileSystem::createBeside(std::string_view beside) {
  if (openFault != ErrorCode::None) return {openFault, {}};
  if (createBesideFault != ErrorCode::None) return {createBesideFault, {}};
  std::string name;
  // The counter is never reset, so names are not reused, and names already in the map are skipped:
  // "A.DAT" gives "A.DAT.tmp1" first.
  do {
    name = std::string(beside) + ".tmp" + std::to_string(++temporaries_);
  } while (files_.contains(name));
  auto state = std::make_shared<MemoryFileState>();
  if (const auto found = files_.find(beside); found != files_.end()) {
    state->readOnly = found->second->readOnly;
  }
  files_.emplace(name, state);
  // Its permissions are the new file's, not the open's: the writer may write a read-only one.
  auto file = std::make_unique<MemoryFile>(*this, name, state, true);
  return {ErrorCode::None, TemporaryFile{std::move(file), name}};
}

ErrorCode MemoryFileSystem::rename(std::string_view from, std::string_view to) {
  // Only successful renames are counted. With renamesBeforeFault at 1, the first succeeds and the
  // later ones fail.
  if (renameFault != ErrorCode::None && renames >= renamesBeforeFault) return renameFault;
  const auto found = files_.find(from);
  if (found == files_.end()) return ErrorCode::FileNotFound;
  if (const auto target = files_.find(to); target != files_.end() && target->second->directory) {
    return ErrorCode::PathFileAccessError;
  }
  // The state is held here before its entry is erased, which would otherwise drop the map's hold
  // on it.
  std::shared_ptr<MemoryFileState> state = found->second;
  files_.erase(found);
  files_[std::string(to)] = std::move(state);
  ++renames;
  return ErrorCode::None;
}

ErrorCode MemoryFileSystem::remove(std::string_view name) {
  if (removeFault != ErrorCode::None) return removeFault;
  const auto found = files_.find(name);
  if (found == files_.end()) return ErrorCode::FileNotFound;
  files_.erase(found);
  return ErrorCode::None;
}

MemoryFileState& MemoryFileSystem::put(std::string_view name, std::string_view bytes) {
  // A fresh state replaces one already under this name, so handles open on the old one do not see
  // the new bytes.
  auto state = std::make_shared<MemoryFileState>();
  state->bytes = std::string(bytes);
  state->durable = state->bytes;
  files_[std::string(name)] = state;
  return *state;
}

bool MemoryFileSystem::exists(std::string_view name) const { return files_.contains(name); }

MemoryFileState& MemoryFileSystem::file(std::string_view name) {
  const auto found = files_.find(name);
  if (found == files_.end()) throw std::out_of_range("no memory file " + std::string(name));
  return *found->second;
}

std::vector<std::string> MemoryFileSystem::names() const {
  std::vector<std::string> all;
  for (const auto& [name, state] : files_) all.push_back(name);
  return all;
}

}  // namespace kestrun::platform
