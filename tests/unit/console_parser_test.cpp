/*
 * Runs the typed-entry parsers over tables of input strings and expected results, without a
 * console. Numeric entries go through parseNumberEntry, which hands back an error code and a
 * single-precision value. Text entries go through parseTextEntry, which hands back a success flag
 * and a string. Each loop checks the outcome first and looks at the value only where success is
 * expected. The tables share no state, so rows can be added or reordered freely.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "console/entry_parser.h"

namespace kestrun {
namespace {

struct NumberCase {
  const char* entry;
  EntryError error;
  // Counts only when error is None; refused rows carry 0.0f as filler.
  float value;
};

// Exposes the exact encoding, so a result one step off, or a zero of the wrong sign, shows up.
// memcpy is the well-defined way to read a float's bytes; a pointer cast would break aliasing
// rules.
std::uint32_t bitsOf(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The value, not the digit count, picks the width of & forms: &H0000FFFF fits 16 bits and gives
// -1, while &H10000 does not and stays 65536. A type character must touch the number, so "5 %" is
// refused though "5! " passes. With % the form matters as well as the size: "1e2%" is a mismatch
// although 100 would fit.
TEST(NumberEntry, ReadsTheFormsAndRefusesTheRest) {
  // Overflow is judged after rounding: 3.40282356e38 lies just below the midpoint between FLT_MAX
  // and 2^128 and becomes FLT_MAX, while 3.4028236e38 lies above it. A zero mantissa beats a huge
  // exponent, and a tiny result becomes 0 without an error. The & suffix is checked before
  // conversion, so 2147483647& is accepted and then rounds to 2147483648.
  const NumberCase cases[] = {
      // Missing digits are 0.
      {"", EntryError::None, 0.0f},
      {"   ", EntryError::None, 0.0f},
      {".", EntryError::None, 0.0f},
      {"-", EntryError::None, 0.0f},
      // The menu's cases.
      {"2", EntryError::None, 2.0f},
      {"2.5", EntryError::None, 2.5f},
      {"1e1", EntryError::None, 10.0f},
      {"&H6", EntryError::None, 6.0f},
      {"six", EntryError::Redo, 0.0f},
      {"1e39", EntryError::Overflow, 0.0f},
      // Signs, points, exponents in E and D, blanks around and inside.
      {"+3", EntryError::None, 3.0f},
      {" \t7 ", EntryError::None, 7.0f},
      {"7\r", EntryError::None, 7.0f},
      {"1 000", EntryError::None, 1000.0f},
      {"- 5", EntryError::None, -5.0f},
      {"1 e 2", EntryError::None, 100.0f},
      {".5", EntryError::None, 0.5f},
      {"5.", EntryError::None, 5.0f},
      {"-1.5E+3", EntryError::None, -1500.0f},
      {"1D2", EntryError::None, 100.0f},
      {"25d-2", EntryError::None, 0.25f},
      {"1e", EntryError::None, 1.0f},
      // Anything after the number is refused.
      {"12abc", EntryError::Redo, 0.0f},
      {"1,2", EntryError::Redo, 0.0f},
      {"--3", EntryError::Redo, 0.0f},
      {"1.2.3", EntryError::Redo, 0.0f},
      {"1e+-2", EntryError::Redo, 0.0f},
      // &H, &O and & forms: 16-bit values signed, longer ones signed 32-bit.
      {"&HFFFF", EntryError::None, -1.0f},
      {"&hffff", EntryError::None, -1.0f},
      {"&H7FFF", EntryError::None, 32767.0f},
      {"&H8000", EntryError::None, -32768.0f},
      {"&H10000", EntryError::None, 65536.0f},
      {"&H0000FFFF", EntryError::None, -1.0f},
      {"&HFFFFFFFF", EntryError::None, -1.0f},
      {"&H80000000", EntryError::None, -2147483648.0f},
      {"&H100000000", EntryError::Overflow, 0.0f},
      {"&O17", EntryError::None, 15.0f},
      {"&o17", EntryError::None, 15.0f},
      {"&17", EntryError::None, 15.0f},
      {"&177777", EntryError::None, -1.0f},
      {"&18", EntryError::Redo, 0.0f},
      {"&H1G", EntryError::Redo, 0.0f},
      {"&H 1", EntryError::Redo, 0.0f},
      {" &H1F ", EntryError::None, 31.0f},
      // Type characters.
      {"5!", EntryError::None, 5.0f},
      {"5.5#", EntryError::None, 5.5f},
      {"5%", EntryError::None, 5.0f},
      {"32767%", EntryError::None, 32767.0f},
      {"-32768%", EntryError::None, -32768.0f},
      {"32768%", EntryError::TypeMismatch, 0.0f},
      {"2.5%", EntryError::TypeMismatch, 0.0f},
      {"1e2%", EntryError::TypeMismatch, 0.0f},
      {"&HFFFF%", EntryError::None, -1.0f},
      {"&H10000%", EntryError::TypeMismatch, 0.0f},
      {"2147483647&", EntryError::None, 2147483648.0f},
      {"-2147483648&", EntryError::None, -2147483648.0f},
      {"2147483648&", EntryError::TypeMismatch, 0.0f},
      {"99999999999999999999%", EntryError::TypeMismatch, 0.0f},
      {"5 %", EntryError::Redo, 0.0f},
      {"5%%", EntryError::Redo, 0.0f},
      {"5! ", EntryError::None, 5.0f},
      // Range of single precision.
      {"3.4028235e38", EntryError::None, FLT_MAX},
      {"3.40282356e38", EntryError::None, FLT_MAX},
      {"3.4028236e38", EntryError::Overflow, 0.0f},
      {"-1e39", EntryError::Overflow, 0.0f},
      {"1e39!", EntryError::Overflow, 0.0f},
      {"1e99999999999999", EntryError::Overflow, 0.0f},
      {"0e99999999999999", EntryError::None, 0.0f},
      {"1e-99999999999999", EntryError::None, 0.0f},
      {"0.000000000000000000001", EntryError::None, 1e-21f},
  };
  for (const NumberCase& c : cases) {
    const NumberEntry parsed = parseNumberEntry(c.entry);
    EXPECT_EQ(parsed.error, c.error) << '"' << c.entry << '"';
    if (c.error == EntryError::None) {
      EXPECT_EQ(parsed.value, c.value) << '"' << c.entry << '"';
    }
  }
}

// For example, 16777217 is halfway and goes down to 16777216, while 16777219 goes up to 16777220.
// Adding 0.000000001 to the first must give 16777218, but a double there has steps of about
// 0.0000000037 and would lose it. Leading zeros do not use up the 18 digits.
TEST(NumberEntry, RoundsOnceToTheNearestSingle) {
  // Around 2^24 singles are 2 apart: halfway cases go to the even one, anything beyond the
  // halfway point goes up, even when a double would first round it back onto the halfway point.
  const NumberCase cases[] = {
      {"16777217", EntryError::None, 16777216.0f},
      {"16777219", EntryError::None, 16777220.0f},
      {"16777217.000000001", EntryError::None, 16777218.0f},
      {"16777218.999999999", EntryError::None, 16777218.0f},
      {"0.1", EntryError::None, 0.1f},
      {"1.17549435E-38", EntryError::None, FLT_MIN},
      // Only 18 significant digits count: the 19th cannot lift a halfway case.
      {"16777217.00000000001", EntryError::None, 16777216.0f},
      {"1677721700000000001e-11", EntryError::None, 16777216.0f},
      {"0000000000016777217.000000001", EntryError::None, 16777218.0f},
  };
  for (const NumberCase& c : cases) {
    const NumberEntry parsed = parseNumberEntry(c.entry);
    // A failure here ends the whole test, so later rows are not tried.
    ASSERT_EQ(parsed.error, EntryError::None) << c.entry;
    EXPECT_EQ(bitsOf(parsed.value), bitsOf(c.value)) << c.entry << " gave " << parsed.value;
  }
}

TEST(NumberEntry, MinusZeroStaysAZero) {
  const NumberEntry parsed = parseNumberEntry("-0");
  ASSERT_TRUE(parsed.ok());
  // Float comparison treats -0 and +0 as equal, so either sign passes; bitsOf would tell them
  // apart.
  EXPECT_EQ(parsed.value, 0.0f);
}

TEST(NumberEntry, MessagesOfTheNumericErrors) {
  EXPECT_EQ(entryErrorMessage(EntryError::Overflow), "Overflow");
  EXPECT_EQ(entryErrorMessage(EntryError::TypeMismatch), "Type mismatch");
  EXPECT_EQ(entryErrorMessage(EntryError::Redo), "");
}

struct TextCase {
  std::string entry;
  bool ok;
  std::string value;
};

// A quote is special only as the first non-blank character, so 5" keeps its quote. Inside quotes,
// blanks and commas are data, and a missing closing quote takes everything to the end. After a
// closing quote only blanks may follow. Outside quotes a comma refuses the entry, and outer blanks
// are trimmed.
TEST(TextEntry, QuotedAndUnquotedValues) {
  const TextCase cases[] = {
      {"", true, ""},
      {"    ", true, ""},
      {"Smith, John", false, ""},
      {"\"Smith, John\"", true, "Smith, John"},
      {"   ab   ", true, "ab"},
      {"\"  a b  \"", true, "  a b  "},
      {" \t\"x\"  ", true, "x"},
      {"\"open to the end, ", true, "open to the end, "},
      {"\"x\"y", false, ""},
      {"\"x\" ,", false, ""},
      {"ab,", false, ""},
      {",", false, ""},
      {"5\"", true, "5\""},
      {"a\"b\"", true, "a\"b\""},
      {"Main St \x1a", true, "Main St \x1a"},
      {"cAsE kept", true, "cAsE kept"},
      {"\xc7\xfc\xe9", true, "\xc7\xfc\xe9"},
  };
  for (const TextCase& c : cases) {
    const TextEntry parsed = parseTextEntry(c.entry);
    EXPECT_EQ(parsed.ok, c.ok) << c.entry;
    if (c.ok) {
      EXPECT_EQ(parsed.value, c.value) << c.entry;
    }
  }
}

}  // namespace
}  // namespace kestrun
