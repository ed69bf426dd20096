#pragma once

// The state of one run, in one place: main() builds it on the Linux platform, tests build it
// on the in-memory one.

#include <string_view>

#include "app/hand_over_timer.h"
#include "books/address_book.h"
#include "common/source_location.h"
#include "console/console.h"
#include "envelope/printer_channel.h"
#include "platform/platform.h"

namespace kestrun {

struct Program {
  explicit Program(platform::Platform& platform);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::Platform& platform;
  Console console;
  Books books;
  PrinterChannel printer;
  HandOverTimer timer;  // hands the title screen over to the main menu
  float menuChoice = 0;
  ErrorCode errorCode = ErrorCode::None;
  bool breakRecorded = false;
};

// The whole run: start-up, the program, its end. Returns the exit code, which is always 0.
int run(platform::Platform& platform);

// The ends of the program. Each finishes the end procedure; run() then returns 0.
void fatalError(Program& program, ErrorCode code, SourceLocation where);
void breakEnd(Program& program);
void endProgram(Program& program);

// Plain character output of the system console: standard output, and the screen when
// standard output is the terminal.
void writeSystem(Program& program, std::string_view text);

}  // namespace kestrun
