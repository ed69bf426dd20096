#pragma once

// The main menu: its choices, its screen, and the dispatch of the number typed at its prompt.

#include <array>
#include <string_view>

#include "app/program.h"
#include "console/console.h"

namespace kestrun {

// One choice: the number that selects it, its line on the menu (from column 5) and what it
// runs. An action returns when it is done, and the menu is drawn again.
struct MenuChoice {
  float number;
  int row;
  std::string_view label;
  void (*action)(Program&);
};

// The choices 1 to 6, in the order the dispatch compares them.
extern const std::array<MenuChoice, 6> kMenuChoices;

// The menu's screen: the text screen in its colours, the heading and the choices.
void drawMainMenu(Console& console);
// The prompt at row 22, column 20, and the number typed there.
float readMenuChoice(Console& console);

// The main menu loop; leaves only by an exception (choice 6, a fatal error, a break).
[[noreturn]] void mainMenu(Program& program);

// The choice that a typed number selects, by exact comparisons on the single-precision value:
// equal to 1, 2, ... 6 in turn; a fraction strictly between 1 and 6 is choice 1. Null for a
// number below 1 or above 6, which draws the menu again with no message.
const MenuChoice* selectedChoice(float number);
// Runs the action that a number selects; returns when it is done.
void dispatchChoice(Program& program, float number);

}  // namespace kestrun
