#pragma once

// The place in the source of a call: the file and line that the error report's address is
// made of. Taken with the compiler builtins that std::source_location is built on, which both
// GCC and Clang have; so the same code builds where the standard library lacks
// <source_location> (Clang 14 with libstdc++ 12, the fuzzing build). As a default argument,
// current() names the place of the call that leaves the argument out.

#include <cstdint>

namespace kestrun {

class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE()) noexcept {
    return SourceLocation(file, line);
  }

  constexpr const char* file_name() const noexcept { return file_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  constexpr SourceLocation(const char* file, std::uint_least32_t line) : file_(file), line_(line) {}

  const char* file_;
  std::uint_least32_t line_;
};

}  // namespace kestrun
