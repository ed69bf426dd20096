/*
 * Looks beneath an SDL window for its Xlib connection, to give out its descriptor and to pass its
 * loss to one process-wide handler.
 */
#include "platform/window/x11_connection.h"

#include <SDL_syswm.h>

namespace kestrun::platform {

namespace {

// Xlib hands its callback only the display, so the handler is kept here.
void (*lostHandler)() = nullptr;

int connectionLost(Display*) {
  if (lostHandler != nullptr) lostHandler();
  return 0;  // not reached; Xlib would end the process itself
}

bool x11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL checks this version before filling in info, so it must be set first.
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
         info.info.x11.display != nullptr;
}

}  // namespace

int displayConnectionFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return -1;
  return ConnectionNumber(info.info.x11.display);
}

void onDisplayServerLost(SDL_Window* window, void (*lost)()) {
  SDL_SysWMinfo info;
  if (!x11Info(window, info)) return;
  lostHandler = lost;
  XSetIOErrorHandler(connectionLost);
}

}  // namespace kestrun::platform
