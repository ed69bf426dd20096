// The ncurses peer of the display benchmark: a plain ncurses program that draws the same
// screens as the program, from a script the benchmark writes (screens_file.h): the first
// screen at once, the second after the hand-over time, and each further one when Enter is
// pressed; in between it echoes typed characters at the cursor and takes them back on
// Backspace, as an entry does. Enter on the last screen ends it.
// Usage: kestrun_ncurses_peer SCRIPT HANDOVER_MS [CURSOR_SHAPE CURSOR_SHAPE_RESET]
// (the cursor shape the program gives an entry, set when the cursor is first shown and put
// back at the end, as the program does)

#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "screens_file.h"

namespace {

using kestrun::bench::PeerCell;
using kestrun::bench::PeerScreen;

std::map<std::pair<int, int>, int> pairs;

// The colour pair and attributes of a cell; colours beyond what the terminal has are its
// bright forms through bold.
int pairOf(const PeerCell& cell, attr_t& attributes) {
  int fg = cell.fg, bg = cell.bg;
  attributes = cell.blink ? A_BLINK : A_NORMAL;
  if (fg >= COLORS) {
    fg -= 8;
    attributes |= A_BOLD;
  }
  if (bg >= COLORS) bg -= 8;
  auto [it, added] = pairs.emplace(std::make_pair(fg, bg), static_cast<int>(pairs.size()) + 1);
  if (added)
    init_pair(static_cast<short>(it->second), static_cast<short>(fg), static_cast<short>(bg));
  return it->second;
}

void put(int row, int column, const PeerCell& cell) {
  attr_t attributes = A_NORMAL;
  const int pair = pairOf(cell, attributes);
  wchar_t text[2] = {static_cast<wchar_t>(cell.ch), L'\0'};
  cchar_t c;
  setcchar(&c, text, attributes, static_cast<short>(pair), nullptr);
  mvadd_wch(row - 1, column - 1, &c);
}

int cursorRow = 1, cursorColumn = 1;
const char* cursorShape = nullptr;
const char* cursorShapeReset = nullptr;
bool shapeSet = false;

void show(const PeerScreen& screen) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      put(row, column, screen.cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)]);
    }
  }
  cursorRow = screen.cursorRow;
  cursorColumn = screen.cursorColumn;
  curs_set(screen.cursorVisible ? 1 : 0);
  move(cursorRow - 1, cursorColumn - 1);
  refresh();
  if (screen.cursorVisible && cursorShape != nullptr && !shapeSet) {
    putp(cursorShape);
    std::fflush(stdout);
    shapeSet = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SCRIPT HANDOVER_MS [CURSOR_SHAPE RESET]\n", argv[0]);
    return 2;
  }
  kestrun::bench::PeerScript script;
  if (!kestrun::bench::readScript(argv[1], script) || script.screens.size() < 2) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  if (argc > 3) cursorShape = argv[3];
  if (argc > 4) cursorShapeReset = argv[4];
  std::setlocale(LC_ALL, "");
  initscr();
  start_color();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);

  std::size_t at = 0;
  show(script.screens[at]);
  napms(std::atoi(argv[2]));
  show(script.screens[++at]);

  for (;;) {
    wint_t key = 0;
    const int kind = get_wch(&key);
    if (kind == ERR) break;
    if ((kind == KEY_CODE_YES && key == KEY_ENTER) || key == L'\r' || key == L'\n') {
      if (++at >= script.screens.size()) break;
      show(script.screens[at]);
    } else if ((kind == KEY_CODE_YES && key == KEY_BACKSPACE) || key == 127 || key == 8) {
      if (cursorColumn > 1) --cursorColumn;
      PeerCell blank = script.echo;
      blank.ch = ' ';
      put(cursorRow, cursorColumn, blank);
      move(cursorRow - 1, cursorColumn - 1);
      refresh();
    } else if (kind == OK && key >= 32) {
      PeerCell typed = script.echo;
      typed.ch = key;
      put(cursorRow, cursorColumn, typed);
      if (cursorColumn < 80) ++cursorColumn;
      move(cursorRow - 1, cursorColumn - 1);
      refresh();
    }
  }
  if (shapeSet && cursorShapeReset != nullptr) putp(cursorShapeReset);
  endwin();
  return 0;
}
