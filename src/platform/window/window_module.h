#pragma once

// The window module, kestrun-window.so (SDL2): the program's screen in a window of its own,
// a session with the window's keyboard and a clock that keeps the window served while the
// program waits. Only runs with --window (or KESTRUN_DISPLAY=window) load it.

#include <functional>

#include "platform/session.h"

namespace kestrun::platform {

// What the window needs from the rest of the process.
struct WindowHooks {
  // Readable when a signal has arrived (the signal handlers' self-pipe), or -1.
  int wakeFd = -1;
  // Empties the self-pipe; true when the signal was an interrupt from outside (SIGINT), which
  // the window's keyboard then gives as Ctrl-Break.
  std::function<bool()> takeInterrupt;
  // The window was closed, or the display server went away: the run ends as a hang-up ends
  // it. Does not return.
  std::function<void()> closed;
};

class WindowModule {
 public:
  // Connects to the display server and opens the window, the session of the run, which lives
  // as long as the process. DeviceUnavailable, with a one-line reason, when that cannot be
  // done (no display server).
  virtual Result<Session*> open(WindowHooks hooks) = 0;

 protected:
  ~WindowModule() = default;  // the module's one instance lives as long as the process
};

}  // namespace kestrun::platform

// The module's entry point: its interface, or null when it was built for another version.
extern "C" kestrun::platform::WindowModule* kestrun_window_module(int version);
