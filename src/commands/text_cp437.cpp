/*
 * Converts text between UTF-8 and the books' code page 437, and helps to recognise UTF-8 and to
 * describe a character in messages. Towards the code page, each character is first joined with the
 * marks that follow it, then tried as an exact match, as a nearest letter from a table and as
 * plain typography. What passes none of these is refused, or becomes a question mark in lenient
 * mode. Both tables are searched by halving, so their rows have to stay sorted.
 */
#include "commands/text_cp437.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "commands/utf8_text.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kestrun::commands {

namespace {

// The replacement is a string in code page 437, so one character may become several. Rows are in
// ascending order of code.
struct Transliteration {
  char32_t code;
  const char* cp437;
};
constexpr Transliteration kTransliterations[] = {
#include "commands/transliteration_table.inc"
};

// A letter and a combining mark with the single character they form. Rows are sorted by letter,
// then by mark.
struct Composition {
  char32_t letter;
  char32_t mark;
  char32_t composed;
};
constexpr Composition kCompositions[] = {
#include "commands/composition_table.inc"
};

const char* transliteration(char32_t code) {
  const auto found = std::lower_bound(
      std::begin(kTransliterations), std::end(kTransliterations), code,
      [](const Transliteration& row, char32_t wanted) { return row.code < wanted; });
  // lower_bound stops at the first row that is not smaller, which may belong to another character,
  // so the code has to be compared again.
  if (found == std::end(kTransliterations) || found->code != code) return nullptr;
  return found->cp437;
}

std::optional<char32_t> composed(char32_t letter, char32_t mark) {
  const auto found = std::lower_bound(
      std::begin(kCompositions), std::end(kCompositions), std::pair{letter, mark},
      [](const Composition& row, const std::pair<char32_t, char32_t>& wanted) {
        return std::pair{row.letter, row.mark} < wanted;
      });
  if (found == std::end(kCompositions) || found->letter != letter || found->mark != mark) {
    return std::nullopt;
  }
  return found->composed;
}

bool isCombiningMark(char32_t code) {
  return (code >= 0x0300 && code <= 0x036F) || (code >= 0x1AB0 && code <= 0x1AFF) ||
         (code >= 0x1DC0 && code <= 0x1DFF) || (code >= 0x20D0 && code <= 0x20FF);
}

// Typography that has a plain form: quotes, dashes, spaces; empty for what is dropped.
std::optional<std::string_view> plainForm(char32_t code) {
  switch (code) {
    case 0x0009:  // tab
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return " ";
    case 0x00B4:
    case 0x02BC:
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x2032:
      return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
    case 0x2033:
      return "\"";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
      return "-";
    case 0x2026:
      return "...";
    case 0x00AD:  // soft hyphen
    case 0x200B:  // zero-width space and joiners
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF:
      // Empty text is a successful result: the character vanishes without being refused. The
      // default below, with no value, means that there is no plain form.
      return "";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string utf8FromCp437(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Printable ASCII is the same in both encodings. Control bytes and 127 go through the table
    // with the upper half, because code page 437 has symbols at those places.
    if (byte < 0x80 && byte >= 32 && byte != 127) {
      text += c;
    } else {
      platform::appendUtf8(text, platform::kCp437[byte]);
    }
  }
  return text;
}

Cp437Text cp437FromUtf8(std::string_view utf8, bool lenient) {
  Cp437Text result;
  const std::vector<char32_t> codes = decodeUtf8(utf8);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    char32_t code = codes[i];
    // A letter written apart from its marks (decomposed text) becomes the letter with them.
    while (i + 1 < codes.size() && isCombiningMark(codes[i + 1])) {
      // Each joined letter is tried with the next mark, so a letter with two marks is built up in
      // steps. The letter e and U+0301 can join to é, which the code page has as byte 0x82.
      const std::optional<char32_t> joined = composed(code, codes[i + 1]);
      if (!joined) break;
      code = *joined;
      ++i;
    }
    bool dropMarks = false;
    if (const std::optional<std::uint8_t> byte = platform::cp437FromUnicode(code)) {
      result.bytes += static_cast<char>(*byte);
    } else if (const char* nearest = transliteration(code)) {
      result.bytes += nearest;
      result.transliterated = true;
    } else if (const std::optional<std::string_view> plain = plainForm(code)) {
      // Unlike a nearest letter, this does not set transliterated: a curly quote made straight is
      // not reported as a change.
      result.bytes += *plain;
    } else if (code == 0xFFFD && lenient) {
      // A replacement character in lenient text becomes a question mark without being noted in
      // refused. In strict mode it falls through to the refusal below.
      result.bytes += '?';
    } else {
      // Only the first refused character is kept. Strict mode stops there, leaving in bytes just
      // the text before it; lenient mode goes on to the end.
      if (result.refused.empty()) platform::appendUtf8(result.refused, code);
      if (!lenient) return result;
      result.bytes += '?';
    }
    // Marks that found no letter with them: the letter stands for the nearest it has.
    while (i + 1 < codes.size() && isCombiningMark(codes[i + 1])) {
      dropMarks = true;
      ++i;
    }
    if (dropMarks) result.transliterated = true;
  }
  return result;
}

// True only for text that is valid throughout and has at least one character of several bytes.
// Plain ASCII and empty text give false, since nothing in them points to UTF-8.
bool looksLikeUtf8(std::string_view bytes) {
  bool wide = false;
  while (!bytes.empty()) {
    const std::size_t length = validUtf8Length(bytes);
    if (length == 0) return false;
    if (length > 1) wide = true;
    bytes.remove_prefix(length);
  }
  return wide;
}

std::string describeCharacter(std::string_view utf8Character) {
  const std::vector<char32_t> codes = decodeUtf8(utf8Character);
  if (codes.empty()) return {};
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(codes.front()));
  std::string text = number;
  // Control characters are given by number alone, so that they do not reach the message: a tab
  // gives "U+0009", while é gives "U+00E9 é".
  if (codes.front() >= 0x20 && !(codes.front() >= 0x7F && codes.front() < 0xA0)) {
    text += " ";
    text += utf8Character;
  }
  return text;
}

}  // namespace kestrun::commands
