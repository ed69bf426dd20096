#pragma once

// The X11 side of an SDL window, kept apart because Xlib's headers define names (None,
// Bool, Status) that clash with the program's own.

#include <SDL.h>

namespace kestrun::platform {

// The file descriptor of the display server connection that the window's events come in
// on, or -1 when the window is not on X11.
int displayConnectionFd(SDL_Window* window);

// Calls `lost` (which does not return) when the connection to the X server breaks, instead
// of Xlib's own message and exit. Nothing when the window is not on X11.
void onDisplayServerLost(SDL_Window* window, void (*lost)());

}  // namespace kestrun::platform
