#pragma once

// UTF-8, as terminals, window systems and PDF text speak it: one character written, and the
// first character of some bytes read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrun::platform {

// Appends a character (code page 437 maps to the Basic Multilingual Plane; other files hold
// the rest too).
inline void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

struct Utf8Step {
  enum class Kind {
    Character,   // `code`, in `length` bytes
    Invalid,     // the first `length` bytes begin no character
    Incomplete,  // the bytes end inside a character
  };
  Kind kind = Kind::Invalid;
  std::size_t length = 0;
  char32_t code = 0;
};

// The first character of `bytes` (which are not empty).
inline Utf8Step firstUtf8Character(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {Utf8Step::Kind::Character, 1, lead};
  const std::size_t length = lead >= 0xF8   ? 0
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 0;
  if (length == 0) return {Utf8Step::Kind::Invalid, 1};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {Utf8Step::Kind::Incomplete, i};
    const auto follow = static_cast<std::uint8_t>(bytes[i]);
    if ((follow & 0xC0) != 0x80) return {Utf8Step::Kind::Invalid, i};
    code = (code << 6) | (follow & 0x3F);
  }
  return {Utf8Step::Kind::Character, length, code};
}

}  // namespace kestrun::platform
