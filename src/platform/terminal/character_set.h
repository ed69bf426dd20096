#pragma once

// The character set the terminal speaks, as the locale names it (nl_langinfo(CODESET)): UTF-8,
// where every character of the screens is its UTF-8 bytes, or another set (ASCII, Latin-1,
// KOI8-R, ...), where a character is its byte in that set, or a character of the terminal's
// line-drawing set (terminfo's acsc, smacs, rmacs) when the set has no byte for it. Typed
// bytes are read back in the same set.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace kestrun::platform {

// The terminal's line-drawing set as its terminfo entry declares it.
struct LineDrawingSet {
  std::string pairs;   // acsc: a VT100 line-drawing character, then the terminal's, for each
  std::string enter;   // smacs: characters from the line-drawing set from now on
  std::string leave;   // rmacs: ... from the ordinary set again
  std::string enable;  // enacs: makes the line-drawing set ready, once at the start
  bool empty() const { return pairs.empty() || enter.empty() || leave.empty(); }
};

// The codeset of the locale that the environment names for characters (LC_ALL, LC_CTYPE,
// LANG): nl_langinfo(CODESET) of that locale; where it is not installed, the codeset its name
// gives ("en_US.UTF-8": "UTF-8"); ASCII ("ANSI_X3.4-1968") for C and POSIX.
std::string localeCodeset();

class CharacterSet {
 public:
  // UTF-8: every character is shown, as its UTF-8 bytes.
  CharacterSet() = default;
  // The set of this codeset's name, with the terminal's line drawing for the characters the
  // set has no byte for. A codeset that iconv does not know counts as ASCII. Only characters
  // of one byte are taken from a set that is not UTF-8: the width of the others in the
  // terminal is not known.
  static CharacterSet forCodeset(std::string_view codeset, const LineDrawingSet& lines = {});

  bool utf8() const { return utf8_; }
  const std::string& codeset() const { return codeset_; }

  // Whether the terminal can show the character.
  bool shows(char32_t c) const { return utf8_ || find(c) != nullptr; }
  // How many bytes it takes (1 for one it cannot show: a "?" takes its place).
  int length(char32_t c) const {
    if (utf8_) return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    return 1;
  }
  // Whether it is written in the line-drawing set.
  bool lineDrawing(char32_t c) const {
    const Glyph* g = utf8_ ? nullptr : find(c);
    return g != nullptr && g->lineDrawing;
  }
  // Appends its bytes ("?" for one it cannot show).
  void append(std::string& out, char32_t c) const {
    if (utf8_) return appendUtf8(out, c);
    const Glyph* g = find(c);
    out += g != nullptr ? g->byte : '?';
  }

  // The strings that switch the line-drawing set on and off, and make it ready; empty when
  // no character needs it.
  const std::string& enterLineDrawing() const { return lines_.enter; }
  const std::string& leaveLineDrawing() const { return lines_.leave; }
  const std::string& enableLineDrawing() const { return lines_.enable; }
  bool usesLineDrawing() const { return usesLines_; }

  // The first character of typed bytes (which are not empty), as firstUtf8Character does for
  // UTF-8.
  Utf8Step first(std::string_view bytes) const;

 private:
  struct Glyph {
    char32_t ch = 0;
    char byte = 0;
    bool lineDrawing = false;
  };
  const Glyph* find(char32_t c) const;

  bool utf8_ = true;
  std::string codeset_ = "UTF-8";
  std::vector<Glyph> glyphs_;  // by character, for a set that is not UTF-8
  LineDrawingSet lines_;
  bool usesLines_ = false;
  // A set of one byte a character: the character of each byte (0: none).
  bool singleByte_ = true;
  std::array<char32_t, 256> decoded_{};
};

}  // namespace kestrun::platform
