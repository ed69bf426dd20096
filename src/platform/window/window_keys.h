#pragma once

// The window's keys as PC keys. SDL reports a key press (its key code on the user's layout,
// its position and the modifiers) and, separately, the text it types (UTF-8, after the
// layout, dead keys and input methods). Characters come from the text, turned into code page
// 437; everything else, Ctrl and Alt with a key included, from the key press, and its text is
// then dropped. Two PC ways of typing are kept:
//  - Alt with digits on the keypad types the character of that code when Alt is let go
//    (Alt 1 3 0 is e acute), so every byte of code page 437 can be typed;
//  - Ctrl with Pause or Scroll Lock is Ctrl-Break.
// Right Alt types what the layout gives it (AltGr); where it gives the plain letter (a
// layout without AltGr) it is Alt like the left one. Alt with Enter asks for full screen.

#include <SDL_keyboard.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrun::platform {

struct WindowKeyEvent {
  enum class Type : std::uint8_t { Down, Up, Text };
  Type type = Type::Down;
  SDL_Keycode sym = SDLK_UNKNOWN;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  std::uint16_t mod = KMOD_NONE;
  std::string text;  // Type::Text: UTF-8

  // Key presses and releases for the tests (the window builds its own from SDL's events).
  static WindowKeyEvent down(SDL_Keycode sym, std::uint16_t mod = KMOD_NONE,
                             SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
    return {Type::Down, sym, scancode, mod, {}};
  }
  static WindowKeyEvent up(SDL_Keycode sym, std::uint16_t mod = KMOD_NONE) {
    return {Type::Up, sym, SDL_SCANCODE_UNKNOWN, mod, {}};
  }
  static WindowKeyEvent typed(std::string utf8) {
    return {Type::Text, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, std::move(utf8)};
  }
};

class WindowKeyTranslator {
 public:
  struct Output {
    std::vector<Key> keys;
    bool toggleFullScreen = false;
  };

  // One event, in the order SDL delivers them; completed keys are added to `out`.
  void take(const WindowKeyEvent& event, Output& out);
  // No more events are waiting: a key held back to see whether text follows it is complete.
  void endOfEvents(Output& out);
  // Forgets what is half typed (the window lost the keyboard, or the type-ahead is dropped).
  void reset();

 private:
  void keyDown(const WindowKeyEvent& event, Output& out);
  void text(const std::string& utf8, Output& out);
  void flushHeld(Output& out);

  // A Right Alt press whose meaning depends on the text that may follow it.
  bool held_ = false;
  Key heldKey_{};
  SDL_Keycode heldSym_ = SDLK_UNKNOWN;
  // The text of a key press already taken as a key is dropped.
  bool dropText_ = false;
  // Alt with keypad digits.
  bool altDigits_ = false;
  unsigned altCode_ = 0;
};

// The keys typed ahead in a window: what the translator completes, in order, until the
// program takes them.
class WindowKeyQueue {
 public:
  // One event; true when it asks for full screen to be turned on or off.
  bool take(const WindowKeyEvent& event) {
    WindowKeyTranslator::Output out;
    translator_.take(event, out);
    keys_.insert(keys_.end(), out.keys.begin(), out.keys.end());
    return out.toggleFullScreen;
  }
  // No more events are waiting (WindowKeyTranslator::endOfEvents).
  void endOfEvents() {
    WindowKeyTranslator::Output out;
    translator_.endOfEvents(out);
    keys_.insert(keys_.end(), out.keys.begin(), out.keys.end());
  }
  // A key of the session's own (Ctrl-Break from a signal or a control).
  void push(Key key) { keys_.push_back(key); }
  // The window lost the keyboard: what is half typed is forgotten.
  void forgetHalfTyped() { translator_.reset(); }
  // The type-ahead is dropped, and what is half typed.
  void discard() {
    keys_.clear();
    translator_.reset();
  }
  bool empty() const { return keys_.empty(); }
  std::optional<Key> next() {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

 private:
  WindowKeyTranslator translator_;
  std::deque<Key> keys_;
};

}  // namespace kestrun::platform
