#pragma once

// Writes all bytes to a descriptor, going on after interruptions; false when they cannot all
// be written. Async-signal-safe, so the terminal's signal handlers use it too.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace kestrun::platform {

inline bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace kestrun::platform
