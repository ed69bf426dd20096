#include "app/program.h"

#include <array>
#include <new>
#include <string_view>

#include "app/error_report.h"
#include "app/title_screen.h"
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

void quit(Program& program) {
  program.console.clear();
  throw QuitProgram{};
}

// The choices: the number that selects one, its line (from column 5) and what it runs.
struct MenuChoice {
  float number;
  int row;
  std::string_view label;
  void (*action)(Program&);
};

// clang-format off
constexpr std::array<MenuChoice, 6> kMenuChoices{{
    {1.0f, 8, "1.  CHOOSE RETURN & MAILING ADDRESSES", [](Program& p) { p.actions.chooseAddresses(); }},
    {2.0f, 10, "2.  ADD NEW RETURN ADDRESS", [](Program& p) { p.actions.addReturnAddress(); }},
    {3.0f, 12, "3.  ADD NEW MAILING ADDRESS", [](Program& p) { p.actions.addMailingAddress(); }},
    {4.0f, 14, "4.  VIEW CHOICES", [](Program& p) { p.actions.previewEnvelope(); }},
    {5.0f, 16, "5.  PRINT ENVELOPE", [](Program& p) { p.actions.printEnvelope(); }},
    {6.0f, 18, "6.  QUIT", quit},
}};
// clang-format on
constexpr int kChoiceColumn = 5;

// The pause before "Hit any key" reads the keyboard, so that a key still bouncing from the
// failing entry is not taken as the answer.
constexpr std::uint64_t kEndPauseNanoseconds = 200'000'000;

// Start-up failures are written between two line ends, and the program ends with nothing else.
void failStartUp(platform::Platform& platform, std::string_view message) {
  std::string text = "\r\n";
  text += message;
  text += "\r\n";
  platform.systemConsole().write(text);
  platform.shutdown();
}

}  // namespace

Program::Program(platform::Platform& p)
    : platform(p), console(p.display(), p.keyboard()), printer(p.printer()) {
  actions.chooseAddresses = [this] { kestrun::chooseAddresses(console, platform.files(), books); };
  actions.addReturnAddress = [this] {
    kestrun::addAddress(console, platform.files(), books.returnBook);
  };
  actions.addMailingAddress = [this] {
    kestrun::addAddress(console, platform.files(), books.mailingBook);
  };
  actions.previewEnvelope = [this] { kestrun::previewEnvelope(console, books); };
  actions.printEnvelope = [this] { kestrun::printEnvelope(printer, books); };
}

void drawMainMenu(Program& program) {
  Console& console = program.console;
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

void mainMenu(Program& program) {
  for (;;) {
    // A statement boundary: after the title's hand-over the timer is held and delivers
    // nothing more; a delivery would lead to the top of the menu, which is where this is.
    (void)program.timer.statementBoundary();
    drawMainMenu(program);
    program.console.moveCursor(22, 20);
    program.menuChoice = program.console.readNumber("ENTER CHOICE (1-6): ", false);
    dispatchChoice(program, program.menuChoice);
  }
}

void dispatchChoice(Program& program, float choice) {
  // Exact comparisons on the single-precision value, in this order: equal to 1, 2, ... 6.
  for (const MenuChoice& entry : kMenuChoices) {
    if (choice == entry.number) return entry.action(program);
  }
  // Below 1 or above 6: drawn again by the menu loop, with no message.
  if (choice < 1.0f || choice > 6.0f) return;
  // A fraction strictly between 1 and 6: the same as 1.
  kMenuChoices[0].action(program);
}

void writeSystem(Program& program, std::string_view text) {
  platform::SystemConsole& system = program.platform.systemConsole();
  if (system.stdoutIsConsole()) program.console.writeSystem(text);
  system.write(text);
}

void fatalError(Program& program, ErrorCode code, SourceLocation where) {
  program.errorCode = code;
  writeSystem(program, errorReport(code, where));
  endProgram(program);
}

void breakEnd(Program& program) {
  program.platform.keyboard().discardTypeAhead();
  writeSystem(program, "*Break*");
  program.breakRecorded = true;
  endProgram(program);
}

void endProgram(Program& program) {
  program.printer.close();

  platform::SystemConsole& system = program.platform.systemConsole();
  const bool failed = program.errorCode != ErrorCode::None || program.breakRecorded;
  if (failed && system.stdinIsConsole() && system.stdoutIsConsole()) {
    writeSystem(program, "\r\nHit any key to return to system");
    program.console.present();
    platform::Clock& clock = program.platform.clock();
    clock.sleepUntil(clock.nowNanoseconds() + kEndPauseNanoseconds);
    program.platform.keyboard().discardTypeAhead();
    (void)program.platform.keyboard().readKey();
    writeSystem(program, "\r\n");
  }
  program.console.present();
  program.platform.shutdown();
}

int run(platform::Platform& platform) {
  if (!platform.startUp()) {
    failStartUp(platform, "Error during run-time initialization");
    return 0;
  }
  std::unique_ptr<Program> program;
  try {
    program = std::make_unique<Program>(platform);
  } catch (const std::bad_alloc&) {
    failStartUp(platform, "Out of memory");
    return 0;
  }

  try {
    try {
      showTitleScreen(*program);
      mainMenu(*program);
    } catch (const QuitProgram&) {
      endProgram(*program);
    } catch (const BreakEnd&) {
      breakEnd(*program);
    } catch (const FatalError& error) {
      fatalError(*program, error.code, error.where);
    }
  } catch (const FatalError& error) {
    // A failure inside the end procedure itself (the screen cannot be written): the report
    // still reaches standard output.
    platform.systemConsole().write(errorReport(error.code, error.where));
    platform.shutdown();
  }
  return 0;
}

}  // namespace kestrun
