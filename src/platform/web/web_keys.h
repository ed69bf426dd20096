#pragma once

// The browser's key events as the window's key events, so that the window's key table
// (window_keys.h) makes PC keys of them. A browser reports each key press with its place on
// the keyboard (KeyboardEvent.code, "KeyQ", "Numpad1", "Pause") and what it types on the
// user's layout (KeyboardEvent.key, "a", "é", "Enter", "Dead"); there is no separate text
// event. A press becomes a key-down with the SDL key of that place (letters as the layout
// names them) and, when it types one character, the text that follows it; the translator
// then takes the character, or drops it for a key that Ctrl or Alt turned into a PC key.
// AltGr (the AltGraph state) types what the layout puts on it. Only the Alt keys matter
// when let go (Alt with keypad digits).

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/window/window_keys.h"

namespace kestrun::platform {

// The state of the modifiers at a key event, as the page reports it.
enum WebModifier : std::uint32_t {
  kWebShift = 1,
  kWebCtrl = 2,
  kWebLeftAlt = 4,   // the left Alt key is down
  kWebRightAlt = 8,  // the right Alt key is down
  kWebNumLock = 16,
  kWebAltGraph = 32,  // the layout's AltGr state
};

struct WebKeyEvent {
  bool down = true;
  std::string_view code;  // KeyboardEvent.code
  std::string_view key;   // KeyboardEvent.key
  std::uint32_t modifiers = 0;
};

// The window's events for one browser event (none for a key that means nothing here).
std::vector<WindowKeyEvent> windowKeyEvents(const WebKeyEvent& event);

}  // namespace kestrun::platform
