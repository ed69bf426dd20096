#include "console/console.h"

#include "console/program_end.h"

namespace kestrun {

// A first console that only keeps the cursor; the screen model and the entry follow.

Console::Console(platform::Display& display, platform::Keyboard& keyboard)
    : display_(display), keyboard_(keyboard) {}

void Console::setMode(std::optional<int>) {}
void Console::setColors(std::optional<int>, std::optional<int>, std::optional<int>) {}
void Console::moveCursor(std::optional<int> row, std::optional<int> column) {
  if (row) screen_.cursorRow = *row;
  if (column) screen_.cursorColumn = *column;
}
void Console::clear() {}
void Console::printText(std::string_view, bool) {}
void Console::lineEnd() {}
void Console::writeRaw(std::string_view) {}
void Console::writeSystem(std::string_view) {}

EntryValue Console::readEntry(std::string_view, bool, bool, EntryTarget) {
  raiseFatal(ErrorCode::InputPastEndOfFile);
}
float Console::readNumber(std::string_view prompt, bool questionMark) {
  return std::get<float>(readEntry(prompt, questionMark, false, EntryTarget::Number));
}
std::string Console::readText(std::string_view prompt, bool questionMark) {
  return std::get<std::string>(readEntry(prompt, questionMark, false, EntryTarget::Text));
}
void Console::present() { display_.present(screen_); }
void Console::beep() { display_.beep(); }

}  // namespace kestrun
