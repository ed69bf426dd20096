#pragma once

// UTF-8 as the files of other programs hold it, strictly: no overlong forms, no surrogates,
// nothing past U+10FFFF.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::commands {

// The length of the valid UTF-8 character that the bytes begin with; 0 when they begin with
// none (or are empty).
inline std::size_t validUtf8Length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto follow = static_cast<std::uint8_t>(bytes[i]);
    if ((follow & 0xC0) != 0x80) return 0;
    code = (code << 6) | (follow & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

inline bool isValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = validUtf8Length(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

// The characters of the bytes; a byte that begins no valid character is U+FFFD.
inline std::vector<char32_t> decodeUtf8(std::string_view bytes) {
  std::vector<char32_t> codes;
  codes.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = validUtf8Length(bytes);
    if (length == 0) {
      codes.push_back(0xFFFD);
      bytes.remove_prefix(1);
      continue;
    }
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      code = (code << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
    }
    codes.push_back(code);
    bytes.remove_prefix(length);
  }
  return codes;
}

}  // namespace kestrun::commands
