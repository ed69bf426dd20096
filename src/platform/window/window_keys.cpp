#include "platform/window/window_keys.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kestrun::platform {

namespace {

Key named(KeyName name, int number = 0) {
  return Key::named(name, static_cast<std::uint8_t>(number));
}
Key character(int code) { return Key::character(static_cast<std::uint8_t>(code)); }

// The letter of a key, a to z: from its code on the layout, or from its place on the keyboard
// when the layout's letters are not Latin.
int letterOf(SDL_Keycode sym, SDL_Scancode scancode) {
  if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<int>(sym - SDLK_a) + 'a';
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<int>(scancode - SDL_SCANCODE_A) + 'a';
  }
  return 0;
}

// The keypad's digit keys, 0 to 9, and their second meaning, that they have without Num Lock
// (or with Ctrl); keypad 5 has none.
constexpr SDL_Keycode kKeypadDigits[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                           SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};
constexpr SDL_Keycode kKeypadNavigation[10] = {SDLK_INSERT, SDLK_END,     SDLK_DOWN,  SDLK_PAGEDOWN,
                                               SDLK_LEFT,   SDLK_UNKNOWN, SDLK_RIGHT, SDLK_HOME,
                                               SDLK_UP,     SDLK_PAGEUP};

int keypadDigit(SDL_Keycode sym) {
  for (int digit = 0; digit < 10; ++digit) {
    if (kKeypadDigits[digit] == sym) return digit;
  }
  return -1;
}

SDL_Keycode keypadNavigation(SDL_Keycode sym) {
  if (sym == SDLK_KP_PERIOD) return SDLK_DELETE;
  const int digit = keypadDigit(sym);
  return digit >= 0 ? kKeypadNavigation[digit] : SDLK_UNKNOWN;
}

bool isModifier(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

struct Modifiers {
  bool shift, ctrl, alt;
};

// Arrows, Home, End, PgUp, PgDn, Ins, Del, and what they are with Ctrl.
struct EditingKey {
  SDL_Keycode sym;
  KeyName plain;
  KeyName withCtrl;
};
constexpr EditingKey kEditingKeys[] = {
    {SDLK_LEFT, KeyName::Left, KeyName::CtrlLeft},
    {SDLK_RIGHT, KeyName::Right, KeyName::CtrlRight},
    {SDLK_UP, KeyName::Up, KeyName::OtherExtended},
    {SDLK_DOWN, KeyName::Down, KeyName::OtherExtended},
    {SDLK_HOME, KeyName::Home, KeyName::CtrlHome},
    {SDLK_END, KeyName::End, KeyName::CtrlEnd},
    {SDLK_PAGEUP, KeyName::PageUp, KeyName::CtrlPageUp},
    {SDLK_PAGEDOWN, KeyName::PageDown, KeyName::CtrlPageDown},
    {SDLK_INSERT, KeyName::Insert, KeyName::OtherExtended},
    {SDLK_DELETE, KeyName::Delete, KeyName::OtherExtended},
};

// An editing key's Key; nullopt for other keys.
std::optional<Key> editingKey(SDL_Keycode sym, Modifiers m) {
  for (const EditingKey& key : kEditingKeys) {
    if (key.sym != sym) continue;
    if (m.alt) return named(KeyName::OtherExtended);
    return named(m.ctrl ? key.withCtrl : key.plain);
  }
  return std::nullopt;
}

std::optional<Key> functionKey(SDL_Keycode sym, Modifiers m) {
  int number = 0;
  if (sym >= SDLK_F1 && sym <= SDLK_F12) number = static_cast<int>(sym - SDLK_F1) + 1;
  if (number == 0) return std::nullopt;
  if (m.alt) return named(KeyName::AltFunction, number);
  if (m.ctrl) return named(KeyName::CtrlFunction, number);
  if (m.shift) return named(KeyName::ShiftFunction, number);
  return named(KeyName::Function, number);
}

// Ctrl with a character key: the control codes of the PC keyboard.
Key controlKey(SDL_Keycode sym, SDL_Scancode scancode) {
  if (const int letter = letterOf(sym, scancode)) return character(letter & 31);
  switch (sym) {
    case SDLK_LEFTBRACKET:
      return character(27);
    case SDLK_BACKSLASH:
      return character(28);
    case SDLK_RIGHTBRACKET:
      return character(29);
    case SDLK_6:
    case SDLK_CARET:
      return character(30);
    case SDLK_MINUS:
    case SDLK_UNDERSCORE:
      return character(31);
    case SDLK_2:
    case SDLK_AT:
      return named(KeyName::CtrlTwo);
    case SDLK_SPACE:
      return character(32);
    default:
      break;
  }
  if (scancode == SDL_SCANCODE_2) return named(KeyName::CtrlTwo);
  return named(KeyName::OtherExtended);
}

// The code points of UTF-8 text; a broken sequence ends it.
std::vector<char32_t> codePoints(std::string_view utf8) {
  std::vector<char32_t> points;
  while (!utf8.empty()) {
    const Utf8Step character = firstUtf8Character(utf8);
    if (character.kind != Utf8Step::Kind::Character) break;
    points.push_back(character.code);
    utf8.remove_prefix(character.length);
  }
  return points;
}

}  // namespace

void WindowKeyTranslator::take(const WindowKeyEvent& event, Output& out) {
  switch (event.type) {
    case WindowKeyEvent::Type::Down:
      keyDown(event, out);
      break;
    case WindowKeyEvent::Type::Text:
      text(event.text, out);
      break;
    case WindowKeyEvent::Type::Up:
      if ((event.sym == SDLK_LALT || event.sym == SDLK_RALT) && altDigits_) {
        // Alt let go after keypad digits: the character of that code (none for 0).
        if (altCode_ != 0) out.keys.push_back(character(static_cast<int>(altCode_)));
        altDigits_ = false;
        altCode_ = 0;
      }
      break;
  }
}

void WindowKeyTranslator::endOfEvents(Output& out) { flushHeld(out); }

void WindowKeyTranslator::reset() { *this = WindowKeyTranslator{}; }

void WindowKeyTranslator::flushHeld(Output& out) {
  if (held_) out.keys.push_back(heldKey_);
  held_ = false;
}

void WindowKeyTranslator::keyDown(const WindowKeyEvent& event, Output& out) {
  flushHeld(out);
  dropText_ = false;
  SDL_Keycode sym = event.sym;
  const Modifiers m{(event.mod & KMOD_SHIFT) != 0, (event.mod & KMOD_CTRL) != 0,
                    (event.mod & KMOD_ALT) != 0};
  const bool leftAlt = (event.mod & KMOD_LALT) != 0;

  if (m.alt && !m.ctrl && keypadDigit(sym) >= 0) {
    altDigits_ = true;
    altCode_ = (altCode_ * 10 + static_cast<unsigned>(keypadDigit(sym))) % 256;
    dropText_ = true;
    return;
  }
  const auto emit = [&](Key key) {
    out.keys.push_back(key);
    dropText_ = true;  // its text, if the layout gives any, is not typed as well
  };
  if (m.ctrl &&
      (sym == SDLK_PAUSE || sym == SDLK_SCROLLLOCK || event.scancode == SDL_SCANCODE_PAUSE ||
       event.scancode == SDL_SCANCODE_SCROLLLOCK)) {
    emit(named(KeyName::CtrlBreak));
    return;
  }
  if (isModifier(sym)) return;  // a repeating Alt keeps the digits typed so far
  altDigits_ = false;
  altCode_ = 0;

  // The keypad: digits and the point are text with Num Lock (their text follows), the
  // editing keys without it.
  if (keypadDigit(sym) >= 0 || sym == SDLK_KP_PERIOD) {
    if ((event.mod & KMOD_NUM) && !m.ctrl && !m.alt) return;
    sym = keypadNavigation(sym);
    if (sym == SDLK_UNKNOWN) return;
  }

  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      if (m.alt) {
        out.toggleFullScreen = true;
        dropText_ = true;
        return;
      }
      emit(character(m.ctrl ? 10 : 13));
      return;
    case SDLK_BACKSPACE:
      emit(m.alt ? named(KeyName::OtherExtended) : character(m.ctrl ? 127 : 8));
      return;
    case SDLK_TAB:
      emit(m.alt || m.ctrl || m.shift ? named(KeyName::OtherExtended) : character(9));
      return;
    case SDLK_ESCAPE:
      emit(m.alt ? named(KeyName::OtherExtended) : character(27));
      return;
    default:
      break;
  }
  if (const auto key = editingKey(sym, m)) return emit(*key);
  if (const auto key = functionKey(sym, m)) return emit(*key);

  if (m.ctrl && m.alt) return emit(named(KeyName::OtherExtended));
  if (m.ctrl) return emit(controlKey(sym, event.scancode));
  if (m.alt) {
    const int letter = letterOf(sym, event.scancode);
    const Key key = letter ? named(KeyName::AltLetter, letter - 32) : named(KeyName::OtherExtended);
    if (leftAlt) return emit(key);
    // Right Alt: AltGr on layouts that have it; the text that follows decides.
    held_ = true;
    heldKey_ = key;
    heldSym_ = sym;
    return;
  }
  // Any other key: its text, if it has one, follows as a text event.
}

void WindowKeyTranslator::text(const std::string& utf8, Output& out) {
  if (dropText_) {
    dropText_ = false;
    return;
  }
  const std::vector<char32_t> points = codePoints(utf8);
  if (held_) {
    held_ = false;
    // The plain character of the held key: the layout has no AltGr meaning for it.
    const bool plain = points.size() == 1 && points[0] < 128 && heldSym_ < 128 &&
                       (points[0] == static_cast<char32_t>(heldSym_) ||
                        (points[0] >= 'A' && points[0] <= 'Z' &&
                         points[0] + 32 == static_cast<char32_t>(heldSym_)));
    if (plain) {
      out.keys.push_back(heldKey_);
      return;
    }
  }
  for (char32_t c : points) {
    if (c < 32 || c == 127) continue;
    if (const auto byte = cp437FromUnicode(c)) out.keys.push_back(character(*byte));
  }
}

}  // namespace kestrun::platform
