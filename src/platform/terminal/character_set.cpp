#include "platform/terminal/character_set.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/cp437.h"

namespace kestrun::platform {

namespace {

constexpr const char* kAscii = "ANSI_X3.4-1968";

bool namesUtf8(std::string_view codeset) {
  std::string lower;
  for (const char c : codeset) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "utf-8" || lower == "utf8";
}

// The VT100 line-drawing character (the key of acsc) that draws a character, where one does.
// Of code page 437's characters: the single lines, the checkerboard and a few signs. Not the
// block: terminals draw it in shapes of their own (tmux as a narrow bar), and a full block is
// a blank in its colour anyway.
char vt100LineDrawing(char32_t c) {
  static constexpr std::pair<char32_t, char> kKeys[] = {
      {U'\u2500', 'q'}, {U'\u2502', 'x'}, {U'\u250C', 'l'}, {U'\u2510', 'k'}, {U'\u2514', 'm'},
      {U'\u2518', 'j'}, {U'\u251C', 't'}, {U'\u2524', 'u'}, {U'\u252C', 'w'}, {U'\u2534', 'v'},
      {U'\u253C', 'n'}, {U'\u2592', 'a'}, {U'\u00B0', 'f'}, {U'\u00B1', 'g'}, {U'\u00B7', '~'},
      {U'\u2264', 'y'}, {U'\u2265', 'z'}, {U'\u03C0', '{'}, {U'\u00A3', '}'}, {U'\u2190', ','},
      {U'\u2192', '+'}, {U'\u2193', '.'}, {U'\u2191', '-'},
  };
  for (const auto& [ch, key] : kKeys) {
    if (ch == c) return key;
  }
  return 0;
}

// One conversion with iconv, from its initial state: the bytes out, or nullopt on any error
// (errno tells which).
std::optional<std::string> convert(iconv_t cd, std::string_view in) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char output[16];
  char* inPointer = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outPointer = output;
  std::size_t outLeft = sizeof output;
  if (iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) {
    return std::nullopt;
  }
  // Whatever a stateful set keeps back to return to its initial state.
  if (iconv(cd, nullptr, nullptr, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) {
    return std::nullopt;
  }
  return std::string(output, static_cast<std::size_t>(outPointer - output));
}

std::string utf32(char32_t c) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(c >> (8 * i));
  return bytes;
}

// The one character that UTF-32LE bytes hold, or nullopt.
std::optional<char32_t> fromUtf32(const std::string& bytes) {
  if (bytes.size() != 4) return std::nullopt;
  char32_t c = 0;
  for (int i = 3; i >= 0; --i)
    c = c << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  return c;
}

}  // namespace

std::string localeCodeset() {
  if (const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
  }
  // A locale that is not installed: what its name says ("de_DE.ISO-8859-1@euro").
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view locale = value;
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) return kAscii;
    return std::string(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
  }
  return kAscii;
}

CharacterSet CharacterSet::forCodeset(std::string_view codeset, const LineDrawingSet& lines) {
  CharacterSet set;
  set.codeset_ = std::string(codeset);
  if (namesUtf8(codeset)) return set;
  set.utf8_ = false;

  iconv_t to = iconv_open(set.codeset_.c_str(), "UTF-32LE");
  iconv_t from = iconv_open("UTF-32LE", set.codeset_.c_str());
  if (to == reinterpret_cast<iconv_t>(-1) || from == reinterpret_cast<iconv_t>(-1)) {
    if (to != reinterpret_cast<iconv_t>(-1)) iconv_close(to);
    if (from != reinterpret_cast<iconv_t>(-1)) iconv_close(from);
    to = iconv_open(kAscii, "UTF-32LE");
    from = iconv_open("UTF-32LE", kAscii);
  }

  // The characters the screens can show: code page 437's and the block elements.
  std::vector<char32_t> wanted(kCp437.begin() + 1, kCp437.end());
  for (char32_t c = U'\u2580'; c <= U'\u259F'; ++c) wanted.push_back(c);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  for (const char32_t c : wanted) {
    const std::optional<std::string> bytes = convert(to, utf32(c));
    if (bytes && bytes->size() == 1) {
      set.glyphs_.push_back(Glyph{c, (*bytes)[0], false});
      continue;
    }
    const char key = lines.empty() ? 0 : vt100LineDrawing(c);
    for (std::size_t i = 0; key != 0 && i + 1 < lines.pairs.size(); i += 2) {
      if (lines.pairs[i] == key) {
        set.glyphs_.push_back(Glyph{c, lines.pairs[i + 1], true});
        set.usesLines_ = true;
        break;
      }
    }
  }
  if (set.usesLines_) set.lines_ = lines;

  for (int b = 0; b < 256; ++b) {
    const std::optional<std::string> decoded = convert(from, std::string(1, static_cast<char>(b)));
    if (decoded) {
      set.decoded_[static_cast<std::size_t>(b)] = fromUtf32(*decoded).value_or(0);
    } else if (errno == EINVAL) {
      set.singleByte_ = false;  // the byte begins a character of several
    }
  }
  iconv_close(to);
  iconv_close(from);
  return set;
}

const CharacterSet::Glyph* CharacterSet::find(char32_t c) const {
  const auto it = std::lower_bound(glyphs_.begin(), glyphs_.end(), c,
                                   [](const Glyph& g, char32_t ch) { return g.ch < ch; });
  return it != glyphs_.end() && it->ch == c ? &*it : nullptr;
}

Utf8Step CharacterSet::first(std::string_view bytes) const {
  if (utf8_) return firstUtf8Character(bytes);
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  const char32_t single = decoded_[lead];
  if (singleByte_ || single != 0) {
    if (single == 0) return {Utf8Step::Kind::Invalid, 1};
    return {Utf8Step::Kind::Character, 1, single};
  }
  // A character of several bytes: as many as it takes.
  iconv_t from = iconv_open("UTF-32LE", codeset_.c_str());
  if (from == reinterpret_cast<iconv_t>(-1)) return {Utf8Step::Kind::Invalid, 1};
  Utf8Step step{Utf8Step::Kind::Invalid, 1};
  for (std::size_t n = 2; n <= std::min<std::size_t>(bytes.size(), 4); ++n) {
    const std::optional<std::string> decoded = convert(from, bytes.substr(0, n));
    if (decoded) {
      const std::optional<char32_t> c = fromUtf32(*decoded);
      step = c ? Utf8Step{Utf8Step::Kind::Character, n, *c} : Utf8Step{Utf8Step::Kind::Invalid, n};
      break;
    }
    if (errno != EINVAL) break;
    if (n == bytes.size()) step = {Utf8Step::Kind::Incomplete, n};
  }
  if (bytes.size() == 1) step = {Utf8Step::Kind::Incomplete, 1};
  iconv_close(from);
  return step;
}

}  // namespace kestrun::platform
