// Arbitrary text as a settings file: no crash; a problem names a line of the text; settings
// that were read keep to their values, and written out again (lengths to a millionth of an
// inch, as they are kept) read back the same.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/settings.h"

namespace {

using kestrun::platform::Settings;

// A length as the settings keep it, to a millionth of an inch.
std::string length(double inches) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6fin", inches);
  return text;
}

// The settings as a file that sets every key.
std::string written(const Settings& s) {
  return "printer = " + s.printer + "\ndisplay = " + s.display +
         "\nturn = " + std::string(kestrun::platform::turnName(s.turn)) +
         "\nshift-right = " + length(s.shiftRight) + "\nshift-down = " + length(s.shiftDown) + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Settings settings;
  if (const auto problem = kestrun::platform::parseSettings(text, settings)) {
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    REQUIRE(problem->line >= 1 && static_cast<std::size_t>(problem->line) <= lines);
    REQUIRE(!problem->problem.empty());
    return 0;
  }
  REQUIRE(settings.display.empty() || settings.display == "terminal" ||
          settings.display == "window");
  REQUIRE(std::fabs(settings.shiftRight) <= 9.5 && std::fabs(settings.shiftDown) <= 4.125);
  Settings again;
  REQUIRE(!kestrun::platform::parseSettings(written(settings), again).has_value());
  REQUIRE(again.printer == settings.printer && again.display == settings.display);
  REQUIRE(again.turn == settings.turn);
  REQUIRE(again.shiftRight == settings.shiftRight && again.shiftDown == settings.shiftDown);
  return 0;
}
