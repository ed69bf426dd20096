#pragma once

// Helpers of the console tests: a console on the in-memory machine, and rows of the screen
// model as text.

#include <string>

#include "console/console.h"
#include "platform/memory/memory_platform.h"

namespace kestrun::testing {

struct ConsoleRig {
  platform::MemoryDisplay display;
  platform::MemoryKeyboard keys;
  Console console{display, keys};

  const platform::Screen& screen() const { return console.screen(); }
};

// The characters of one row, trailing blanks cut.
inline std::string rowText(const platform::Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= platform::Screen::kColumns; ++column) {
    text += static_cast<char>(screen.cell(row, column).ch);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// All 25 rows, numbered, for failure messages.
inline std::string screenDump(const platform::Screen& screen) {
  std::string dump;
  for (int row = 1; row <= platform::Screen::kRows; ++row) {
    dump += (row < 10 ? " " : "") + std::to_string(row) + "|" + rowText(screen, row) + "\n";
  }
  return dump;
}

inline std::pair<int, int> cursorOf(const platform::Screen& screen) {
  return {screen.cursor.row, screen.cursor.column};
}

}  // namespace kestrun::testing
