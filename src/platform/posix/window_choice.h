#pragma once

// Which display a run uses: the terminal, or a window of its own (--window, or
// KESTRUN_DISPLAY=window), and opening that window.

#include <optional>
#include <string>

#include "platform/window/window_module.h"

namespace kestrun::platform {

enum class DisplayChoice { Terminal, Window };

// The option wins; otherwise KESTRUN_DISPLAY (unset or empty: the terminal). Nullopt, with
// a one-line reason, for a value it does not know.
std::optional<DisplayChoice> chooseDisplay(bool windowOption, const char* environment,
                                           std::string& error);

// Loads the window module and opens the window, with the signal handlers in place so that
// an interrupt from outside reaches its keyboard. Null, with a one-line reason, when there is
// no display server or no module.
WindowSession* openWindow(std::string& error);

}  // namespace kestrun::platform
