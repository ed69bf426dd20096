#include "platform/web/web_files.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The page's storage (site/page.js).

// Reads a book whole into memory that the caller frees: its length, or -1 when the book is
// not there, or -2 when the storage cannot be read. `*bytes` is set when the length is 0 or
// more.
EM_ASYNC_JS(int, kestrun_page_read_book, (const char* name, unsigned char** bytes), {
  const data = await Module.page.readBook(UTF8ToString(name));
  if (data === null) return -1;
  if (data === undefined) return -2;
  const at = _malloc(Math.max(1, data.length));
  HEAPU8.set(data, at);
  HEAP32[bytes >> 2] = at;
  return data.length;
});
// Stores a book whole: 0, or the error code of the failure.
EM_ASYNC_JS(int, kestrun_page_store_book, (const char* name, const unsigned char* bytes, int size), {
  return await Module.page.storeBook(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
});
// Takes the book's lock, waiting a few seconds for another tab: 1 when it is held.
EM_ASYNC_JS(int, kestrun_page_lock_book, (const char* name), {
  return (await Module.page.lockBook(UTF8ToString(name))) ? 1 : 0;
});
EM_JS(void, kestrun_page_file_opened, (const char* name, int open), {
  Module.page.fileOpened(UTF8ToString(name), open !== 0);
});

namespace kestrun::platform {

namespace {

// The longest a book may grow to in the storage: far more than ten addresses need.
constexpr std::size_t kMaxBookBytes = 16u << 20;

// Reads the stored book; FileNotFound when it is not there.
Result<std::string> readStored(const std::string& name) {
  unsigned char* bytes = nullptr;
  const int size = kestrun_page_read_book(name.c_str(), &bytes);
  if (size == -1) return {ErrorCode::FileNotFound, {}};
  if (size < 0) return {ErrorCode::DeviceIOError, {}};
  std::string data(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  std::free(bytes);
  return {ErrorCode::None, std::move(data)};
}

class WebFile : public File {
 public:
  WebFile(std::string name, std::string bytes, bool writable, bool created)
      : name_(std::move(name)), bytes_(std::move(bytes)), writable_(writable), dirty_(created) {
    kestrun_page_file_opened(name_.c_str(), 1);
  }
  ~WebFile() override { (void)close(); }

  Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (closed_) return {ErrorCode::DeviceIOError, 0};
    const std::size_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const std::size_t n = std::min(left, buffer.size());
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return {ErrorCode::None, n};
  }
  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    if (closed_ || !writable_) return ErrorCode::PathFileAccessError;
    if (position_ + bytes.size() > kMaxBookBytes) return ErrorCode::DiskFull;
    if (bytes_.size() < position_ + bytes.size()) bytes_.resize(position_ + bytes.size());
    std::memcpy(bytes_.data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
    dirty_ = true;
    return ErrorCode::None;
  }
  ErrorCode seek(std::uint64_t position) override {
    if (closed_) return ErrorCode::DeviceIOError;
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, kMaxBookBytes));
    return ErrorCode::None;
  }
  Result<std::uint64_t> size() override { return {ErrorCode::None, bytes_.size()}; }
  ErrorCode truncate(std::uint64_t length) override {
    if (closed_ || !writable_) return ErrorCode::PathFileAccessError;
    if (length < bytes_.size()) bytes_.resize(static_cast<std::size_t>(length));
    dirty_ = true;
    return ErrorCode::None;
  }
  ErrorCode sync() override {
    if (closed_) return ErrorCode::DeviceIOError;
    if (!dirty_) return ErrorCode::None;
    const int failure = kestrun_page_store_book(
        name_.c_str(), reinterpret_cast<const unsigned char*>(bytes_.data()),
        static_cast<int>(bytes_.size()));
    if (failure != 0) return static_cast<ErrorCode>(failure);
    dirty_ = false;
    return ErrorCode::None;
  }
  ErrorCode lock() override {
    if (closed_) return ErrorCode::DeviceIOError;
    if (!kestrun_page_lock_book(name_.c_str())) return ErrorCode::PermissionDenied;
    // Another tab may have added to the book before the lock was ours.
    if (!dirty_) {
      Result<std::string> stored = readStored(name_);
      if (stored.ok()) bytes_ = std::move(stored.value);
    }
    return ErrorCode::None;
  }
  ErrorCode close() override {
    if (closed_) return ErrorCode::None;
    const ErrorCode stored = sync();
    closed_ = true;
    // Also gives the lock back.
    kestrun_page_file_opened(name_.c_str(), 0);
    return stored;
  }

 private:
  std::string name_;
  std::string bytes_;
  std::size_t position_ = 0;
  bool writable_;
  bool dirty_;
  bool closed_ = false;
};

}  // namespace

Result<std::unique_ptr<File>> WebFileSystem::open(std::string_view name, OpenMode mode) {
  const std::string file(name);
  Result<std::string> stored = readStored(file);
  bool created = false;
  if (stored.error == ErrorCode::FileNotFound && mode == OpenMode::ReadWriteCreate) {
    stored = {ErrorCode::None, {}};
    created = true;
  }
  if (!stored.ok()) return {stored.error, nullptr};
  return {ErrorCode::None,
          std::make_unique<WebFile>(file, std::move(stored.value), mode != OpenMode::Read, created)};
}

}  // namespace kestrun::platform
