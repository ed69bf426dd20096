#include "app/main_menu.h"

#include "books/add_address.h"
#include "books/choose_addresses.h"
#include "common/program_end.h"
#include "envelope/preview.h"
#include "envelope/print_job.h"

namespace kestrun {

namespace {

// The two lines above the choices.
struct MenuHeading {
  int row;
  int column;
  std::string_view text;
};

constexpr std::array<MenuHeading, 2> kMenuHeadings{{
    {2, 20, "K E S T R U N   v 1.00"},
    {5, 28, "MAIN MENU"},
}};
constexpr int kChoiceColumn = 5;

void quit(Program& program) {
  program.console.clear();
  throw QuitProgram{};
}

}  // namespace

// clang-format off
const std::array<MenuChoice, 6> kMenuChoices{{
    {1.0f, 8, "1.  CHOOSE RETURN & MAILING ADDRESSES",
     [](Program& p) { chooseAddresses(p.console, p.platform.files(), p.books); }},
    {2.0f, 10, "2.  ADD NEW RETURN ADDRESS",
     [](Program& p) { addAddress(p.console, p.platform.files(), p.books.returnBook); }},
    {3.0f, 12, "3.  ADD NEW MAILING ADDRESS",
     [](Program& p) { addAddress(p.console, p.platform.files(), p.books.mailingBook); }},
    {4.0f, 14, "4.  VIEW CHOICES", [](Program& p) { previewEnvelope(p.console, p.books); }},
    {5.0f, 16, "5.  PRINT ENVELOPE", [](Program& p) { printEnvelope(p.printer, p.books); }},
    {6.0f, 18, "6.  QUIT", quit},
}};
// clang-format on

void drawMainMenu(Console& console) {
  console.setMode(platform::ScreenMode::Text);
  console.setColors(7, 1, 3);
  console.clear();
  for (const MenuHeading& line : kMenuHeadings) {
    console.moveCursor(line.row, line.column);
    console.printText(line.text, true);
  }
  for (const MenuChoice& choice : kMenuChoices) {
    console.moveCursor(choice.row, kChoiceColumn);
    console.printText(choice.label, true);
  }
}

float readMenuChoice(Console& console) {
  console.moveCursor(22, 20);
  return console.readNumber("ENTER CHOICE (1-6): ", false);
}

void mainMenu(Program& program) {
  for (;;) {
    // A statement boundary: after the title's hand-over the timer is held and delivers
    // nothing more; a delivery would lead to the top of the menu, which is where this is.
    (void)program.timer.statementBoundary();
    drawMainMenu(program.console);
    program.menuChoice = readMenuChoice(program.console);
    dispatchChoice(program, program.menuChoice);
  }
}

const MenuChoice* selectedChoice(float number) {
  for (const MenuChoice& choice : kMenuChoices) {
    if (number == choice.number) return &choice;
  }
  if (number < kMenuChoices.front().number || number > kMenuChoices.back().number) return nullptr;
  return &kMenuChoices.front();
}

void dispatchChoice(Program& program, float number) {
  if (const MenuChoice* choice = selectedChoice(number)) choice->action(program);
}

}  // namespace kestrun
