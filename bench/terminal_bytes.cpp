// Prints the bytes the terminal display sends: a full 80x25 text screen in two colours, and
// the echo of one typed character at the menu prompt, in each colour depth.

#include <cstdio>
#include <string>

#include "platform/linux/terminal_display.h"

using namespace kestrun::platform;

int main() {
  const char* names[] = {"16 colours", "256 colours", "24-bit colour"};
  const ColorDepth depths[] = {ColorDepth::Sixteen, ColorDepth::Palette256, ColorDepth::TrueColor};
  for (int i = 0; i < 3; ++i) {
    std::size_t sent = 0;
    TerminalStrings strings;
    strings.underlineCursor = "\x1b[3 q";
    strings.blockCursor = "\x1b[1 q";
    TerminalDisplay display(strings, depths[i], [&sent](std::string_view b) { sent += b.size(); });
    Screen screen;
    for (Cell& c : screen.cells) c = Cell{' ', 0x17};
    const std::string title = "K E S T R U N   v 1.00";
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        screen.cell(row, column).ch = static_cast<std::uint8_t>('A' + (row + column) % 26);
      }
    }
    for (std::size_t k = 0; k < title.size(); ++k) {
      screen.cell(2, 20 + static_cast<int>(k)) = Cell{static_cast<std::uint8_t>(title[k]), 0x1E};
    }
    screen.cursor.visible = true;
    screen.cursor.row = 22;
    screen.cursor.column = 40;
    display.present(screen);
    const std::size_t full = sent;
    sent = 0;
    screen.cell(22, 40) = Cell{'6', 0x17};
    screen.cursor.column = 41;
    display.present(screen);
    std::printf("%-14s full 80x25 screen, 2 colours: %5zu bytes; echo of one character: %zu bytes\n",
                names[i], full, sent);
  }
  return 0;
}
