// The number and text parsers of a keyboard entry on arbitrary entries: a number read is a
// finite single-precision value, and the result is the same with blanks before the entry; any
// text without a double quote, typed between two of them, reads back as itself.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "console/entry_parser.h"
#include "fuzz_check.h"

namespace {

using namespace kestrun;

bool sameNumber(const NumberEntry& a, const NumberEntry& b) {
  return a.error == b.error && std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

bool sameText(const TextEntry& a, const TextEntry& b) { return a.ok == b.ok && a.value == b.value; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An entry holds at most 255 bytes and never a NUL byte.
  std::string entry(reinterpret_cast<const char*>(data), size < 255 ? size : 255);
  std::erase(entry, '\0');

  const NumberEntry number = parseNumberEntry(entry);
  if (number.ok()) REQUIRE(std::isfinite(number.value));
  if (number.error != EntryError::Overflow && number.error != EntryError::TypeMismatch) {
    REQUIRE(entryErrorMessage(number.error).empty());
  } else {
    REQUIRE(!entryErrorMessage(number.error).empty());
  }
  const TextEntry text = parseTextEntry(entry);
  if (text.ok) REQUIRE(text.value.size() <= entry.size());

  for (const char* blanks : {" ", "\t", "\n", " \t\n "}) {
    REQUIRE(sameNumber(parseNumberEntry(blanks + entry), number));
    REQUIRE(sameText(parseTextEntry(blanks + entry), text));
  }

  std::string unquoted = entry;
  std::erase(unquoted, '"');
  const TextEntry quoted = parseTextEntry("\"" + unquoted + "\"");
  REQUIRE(quoted.ok && quoted.value == unquoted);
  return 0;
}
