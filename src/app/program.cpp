#include "app/program.h"

#include <new>
#include <string_view>

#include "app/error_report.h"
#include "app/main_menu.h"
#include "app/title_screen.h"
#include "common/program_end.h"

namespace kestrun {

namespace {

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
    : platform(p), console(p.display(), p.keyboard()), printer(p.printer()) {}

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
