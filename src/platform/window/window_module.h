#pragma once

// The window module, kestrun-window.so (SDL2): the program's screen in a window of its own,
// with the window's keyboard and a clock that keeps the window served while the program
// waits. Only runs with --window (or KESTRUN_DISPLAY=window) load it.

#include <functional>
#include <string>

#include "platform/platform.h"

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

class WindowSession {
 public:
  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Clock& clock() = 0;
  // Closes the window; the last thing before the process ends.
  virtual void close() = 0;

 protected:
  ~WindowSession() = default;
};

class WindowModule {
 public:
  // Connects to the display server and opens the window. Null, with a one-line reason in
  // `error`, when that cannot be done (no display server).
  virtual WindowSession* open(WindowHooks hooks, std::string& error) = 0;

 protected:
  ~WindowModule() = default;  // the module's one instance lives as long as the process
};

}  // namespace kestrun::platform

// The module's entry point: its interface, or null when it was built for another version.
extern "C" kestrun::platform::WindowModule* kestrun_window_module(int version);
