#pragma once

// The program on the controlling terminal: the terminal in raw mode as screen and keyboard
// (keys from redirected standard input when that is not the terminal), drawn by the terminal
// display, and a clock whose waits keep the terminal served (a new window size, a resume).
// With no terminal at all the keys come from standard input and nothing is drawn.

#include "platform/session.h"

namespace kestrun::platform {

// The process's one terminal session, which lives as long as the process.
Session& terminalSession();

}  // namespace kestrun::platform
