#pragma once

// The three ways a run ends are carried to the top of the program as exceptions, so that
// every open file and device is closed on the way out and the end procedure runs once.

#include "common/source_location.h"
#include "platform/errors.h"

namespace kestrun {

// A fatal error: the report names the code and the place that failed.
struct FatalError {
  ErrorCode code;
  SourceLocation where;
};

// Ctrl-C or Ctrl-Break during a keyboard entry; the cursor already stands after the typed text.
struct BreakEnd {};

// Menu choice 6.
struct QuitProgram {};

[[noreturn]] inline void raiseFatal(ErrorCode code,
                                    SourceLocation where = SourceLocation::current()) {
  throw FatalError{code, where};
}

// Ends the program with `code` unless it is ErrorCode::None, at the caller's place.
inline void raiseOnError(ErrorCode code, SourceLocation where = SourceLocation::current()) {
  if (code != ErrorCode::None) raiseFatal(code, where);
}

}  // namespace kestrun
