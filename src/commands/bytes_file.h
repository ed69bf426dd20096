/*
 * Serves reads from a view of bytes and a position that read and seek move; writing and truncating
 * are refused, while sync, lock and close do nothing and succeed. The bytes are not copied, so
 * their owner must keep them alive and unchanged as long as the object is read.
 */
#pragma once

// Bytes in memory as a file open for reading: for reading a book's bytes, set right first,
// with the program's own reader.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kestrun::commands {

class BytesFile : public platform::File {
 public:
  explicit BytesFile(std::string_view bytes) : bytes_(bytes) {}

  platform::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
    // seek stops at the end of the bytes, so this difference cannot wrap; at the end a read gives
    // 0 bytes and no error.
    const std::size_t n = std::min(buffer.size(), bytes_.size() - position_);
    if (n > 0) std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += n;
    return {ErrorCode::None, n};
  }
  ErrorCode write(std::span<const std::uint8_t>) override { return ErrorCode::PathFileAccessError; }
  ErrorCode seek(std::uint64_t position) override {
    position_ = static_cast<std::size_t>(std::min<std::uint64_t>(position, bytes_.size()));
    return ErrorCode::None;
  }
  platform::Result<std::uint64_t> size() override { return {ErrorCode::None, bytes_.size()}; }
  ErrorCode truncate(std::uint64_t) override { return ErrorCode::PathFileAccessError; }
  ErrorCode sync() override { return ErrorCode::None; }
  ErrorCode lock() override { return ErrorCode::None; }
  ErrorCode close() override { return ErrorCode::None; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace kestrun::commands
