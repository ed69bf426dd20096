#include "console/entry_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace kestrun {

namespace {

// Blanks before a value: space, tab, line feed.
bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Blanks inside and after a number also include carriage return.
bool isNumberBlank(char c) { return isLeadingBlank(c) || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value >= 0 && value < base ? value : -1;
}

// At most this many significant digits take part in a decimal value.
constexpr std::size_t kSignificantDigits = 18;
// The exponent saturates here; anything larger is far outside single precision either way.
constexpr std::int64_t kExponentLimit = 100000;

struct Scanned {
  bool whole = true;                       // no decimal point and no exponent
  std::optional<std::int64_t> wholeValue;  // when whole and within 64 bits
  bool overflow = false;
  float value = 0.0f;
  std::size_t end = 0;  // index right after the last character of the number
};

// &H..., &O..., &...: a whole number, signed 16-bit when it fits in 16 bits, else signed 32-bit.
Scanned scanPrefixed(std::string_view s, std::size_t i) {
  Scanned out;
  ++i;  // the '&'
  int base = 8;
  if (i < s.size() && (s[i] == 'H' || s[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < s.size() && (s[i] == 'O' || s[i] == 'o')) {
    ++i;
  }
  std::uint64_t raw = 0;
  for (int d; i < s.size() && (d = digitValue(s[i], base)) >= 0; ++i) {
    raw = raw * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    if (raw > 0xFFFFFFFFu) {
      out.overflow = true;
      raw = 0xFFFFFFFFu + 1;  // keeps the loop from wrapping on long entries
    }
  }
  out.end = i;
  if (out.overflow) return out;
  const std::int64_t value = raw <= 0xFFFF
                                 ? static_cast<std::int16_t>(static_cast<std::uint16_t>(raw))
                                 : static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
  out.wholeValue = value;
  out.value = static_cast<float>(value);
  return out;
}

// The next index at or after i that is not a blank inside a number.
std::size_t skipNumberBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && isNumberBlank(s[i])) ++i;
  return i;
}

Scanned scanDecimal(std::string_view s, std::size_t i) {
  Scanned out;
  bool negative = false;
  std::size_t j = skipNumberBlanks(s, i);
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
    negative = s[j] == '-';
    i = j + 1;
  }

  std::string integerDigits, fractionDigits;
  bool point = false;
  for (;;) {
    j = skipNumberBlanks(s, i);
    if (j >= s.size()) break;
    if (isDigit(s[j])) {
      (point ? fractionDigits : integerDigits) += s[j];
    } else if (s[j] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    i = j + 1;
  }

  std::int64_t exponent = 0;
  bool hasExponent = false;
  j = skipNumberBlanks(s, i);
  if (j < s.size() && (s[j] == 'E' || s[j] == 'e' || s[j] == 'D' || s[j] == 'd')) {
    hasExponent = true;
    i = j + 1;
    bool exponentNegative = false;
    j = skipNumberBlanks(s, i);
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
      exponentNegative = s[j] == '-';
      i = j + 1;
    }
    for (j = skipNumberBlanks(s, i); j < s.size() && isDigit(s[j]); j = skipNumberBlanks(s, i)) {
      exponent = std::min(exponent * 10 + (s[j] - '0'), kExponentLimit);
      i = j + 1;
    }
    if (exponentNegative) exponent = -exponent;
  }
  out.end = i;
  out.whole = !point && !hasExponent;

  // value = digits x 10^(exponent - fraction length), leading zeros dropped.
  std::string digits = integerDigits + fractionDigits;
  const std::size_t firstSignificant = digits.find_first_not_of('0');
  digits.erase(0, firstSignificant == std::string::npos ? digits.size() : firstSignificant);

  if (out.whole) {
    std::int64_t whole = 0;
    if (digits.size() <= 18) {
      for (char c : digits) whole = whole * 10 + (c - '0');
      out.wholeValue = negative ? -whole : whole;
    }
  }

  if (digits.empty()) {
    out.value = negative ? -0.0f : 0.0f;
    return out;
  }
  std::int64_t scale = exponent - static_cast<std::int64_t>(fractionDigits.size());
  if (digits.size() > kSignificantDigits) {
    scale += static_cast<std::int64_t>(digits.size() - kSignificantDigits);
    digits.resize(kSignificantDigits);
  }
  // The C library converts a decimal string to the nearest float in one correctly rounded
  // step. The string holds no decimal point, so the locale plays no part.
  const std::string normalised = digits + "e" + std::to_string(scale);
  const float magnitude = std::strtof(normalised.c_str(), nullptr);
  if (std::isinf(magnitude)) {
    out.overflow = true;
    return out;
  }
  out.value = negative ? -magnitude : magnitude;
  return out;
}

}  // namespace

NumberEntry parseNumberEntry(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isLeadingBlank(s[i])) ++i;

  const Scanned number = i < s.size() && s[i] == '&' ? scanPrefixed(s, i) : scanDecimal(s, i);
  i = number.end;

  // A type character right after the number.
  if (i < s.size()) {
    const char type = s[i];
    const auto within = [&](std::int64_t low, std::int64_t high) {
      return number.whole && number.wholeValue && *number.wholeValue >= low &&
             *number.wholeValue <= high;
    };
    if (type == '!' || type == '#') {
      ++i;
    } else if (type == '%') {
      if (!within(-32768, 32767)) return {EntryError::TypeMismatch, 0.0f};
      ++i;
    } else if (type == '&') {
      if (!within(INT32_MIN, INT32_MAX)) return {EntryError::TypeMismatch, 0.0f};
      ++i;
    }
  }
  if (number.overflow) return {EntryError::Overflow, 0.0f};

  while (i < s.size() && isNumberBlank(s[i])) ++i;
  if (i != s.size()) return {EntryError::Redo, 0.0f};
  return {EntryError::None, number.value};
}

TextEntry parseTextEntry(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isLeadingBlank(s[i])) ++i;

  TextEntry out;
  if (i < s.size() && s[i] == '"') {
    const std::size_t close = s.find('"', i + 1);
    if (close == std::string_view::npos) {
      out.value = std::string(s.substr(i + 1));
      i = s.size();
    } else {
      out.value = std::string(s.substr(i + 1, close - i - 1));
      i = close + 1;
      while (i < s.size() && isLeadingBlank(s[i])) ++i;
    }
  } else {
    const std::size_t comma = s.find(',', i);
    const std::size_t stop = comma == std::string_view::npos ? s.size() : comma;
    out.value = std::string(s.substr(i, stop - i));
    while (!out.value.empty() && out.value.back() == ' ') out.value.pop_back();
    i = stop;
  }
  out.ok = i == s.size();
  if (!out.ok) out.value.clear();
  return out;
}

std::string_view entryErrorMessage(EntryError error) {
  switch (error) {
    case EntryError::Overflow:
      return "Overflow";
    case EntryError::TypeMismatch:
      return "Type mismatch";
    default:
      return {};
  }
}

}  // namespace kestrun
