#pragma once

// Which session a run uses: the terminal, or a window of its own (--window, or
// KESTRUN_DISPLAY=window). A new display is one row of the table in display_choice.cpp.

#include "platform/session.h"

namespace kestrun::platform {

// Opens the session that the option (it wins) or KESTRUN_DISPLAY names (unset or empty: the
// terminal). DeviceUnavailable, with a one-line reason, for a value it does not know, and for
// a display that cannot be opened (no display server, no module).
Result<Session*> openSession(bool windowOption, const char* environment);

}  // namespace kestrun::platform
