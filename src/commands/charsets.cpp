/*
 * Turns bytes in a named character set into UTF-8. utf8FromCharset compares the name without
 * regard to the case of ASCII letters and gives nullopt for a name it does not know, for invalid
 * UTF-8 and for bytes from 0x80 up in ASCII text; utf8FromWindows1252 has an answer for every
 * byte, so it does not refuse.
 */
#include "commands/charsets.h"

#include <array>
#include <cstdint>

#include "commands/utf8_text.h"
#include "platform/utf8.h"

namespace kestrun::commands {

namespace {

// Windows-1252's characters for 0x80 to 0x9F (from its definition); 0 where it has none.
constexpr std::array<char32_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace

std::string utf8FromWindows1252(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    char32_t code = byte;
    if (byte >= 0x80 && byte < 0xA0) {
      // 0x80 takes entry 0, U+20AC; 0x81 has no character and becomes U+FFFD, the replacement
      // character.
      code = kWindows1252High[byte - 0x80];
      if (code == 0) code = 0xFFFD;
    }
    platform::appendUtf8(text, code);
  }
  return text;
}

std::optional<std::string> utf8FromCharset(std::string_view charset, std::string_view bytes) {
  const std::string name = upper(charset);
  // Text without a charset name is taken for UTF-8, but has to be valid as such.
  if (name.empty() || name == "UTF-8" || name == "UTF8") {
    if (!isValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  if (name == "US-ASCII" || name == "ASCII") {
    for (char c : bytes) {
      if (static_cast<std::uint8_t>(c) >= 0x80) return std::nullopt;
    }
    return std::string(bytes);
  }
  if (name == "ISO-8859-1" || name == "ISO8859-1" || name == "LATIN1" || name == "LATIN-1") {
    std::string text;
    // A Latin-1 byte is its own code point: 0xE9 becomes U+00E9. Without the cast, a signed char
    // would give a wrong one.
    for (char c : bytes) platform::appendUtf8(text, static_cast<std::uint8_t>(c));
    return text;
  }
  if (name == "WINDOWS-1252" || name == "CP1252") return utf8FromWindows1252(bytes);
  return std::nullopt;
}

}  // namespace kestrun::commands
