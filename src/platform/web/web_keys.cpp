/*
 * Translates one browser key event into the window key events an SDL keyboard would give. The
 * event's code names the physical key and is looked up as an SDL key and scancode; its key text
 * gives the typed character, which also picks the key code of a letter. The result is empty, a
 * single up, or a down that may be followed by the typed text.
 */
#include "platform/web/web_keys.h"

#include <array>
#include <string>

#include "platform/utf8.h"

namespace kestrun::platform {

namespace {

// One browser code string, matched whole and with its case, and the SDL pair it stands for.
struct Place {
  std::string_view code;
  SDL_Keycode sym;
  SDL_Scancode scancode;
};

// The keys by their place, with the SDL key that a US layout gives there. Letters and digits
// are computed below.
constexpr std::array kPlaces{
    Place{"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN},
    Place{"NumpadEnter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER},
    Place{"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE},
    Place{"Tab", SDLK_TAB, SDL_SCANCODE_TAB},
    Place{"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE},
    Place{"Space", SDLK_SPACE, SDL_SCANCODE_SPACE},
    Place{"ArrowLeft", SDLK_LEFT, SDL_SCANCODE_LEFT},
    Place{"ArrowRight", SDLK_RIGHT, SDL_SCANCODE_RIGHT},
    Place{"ArrowUp", SDLK_UP, SDL_SCANCODE_UP},
    Place{"ArrowDown", SDLK_DOWN, SDL_SCANCODE_DOWN},
    Place{"Home", SDLK_HOME, SDL_SCANCODE_HOME},
    Place{"End", SDLK_END, SDL_SCANCODE_END},
    Place{"PageUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP},
    Place{"PageDown", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    Place{"Insert", SDLK_INSERT, SDL_SCANCODE_INSERT},
    Place{"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE},
    Place{"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE},
    Place{"ScrollLock", SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK},
    Place{"NumpadDecimal", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD},
    Place{"NumpadAdd", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS},
    Place{"NumpadSubtract", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS},
    Place{"NumpadMultiply", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY},
    Place{"NumpadDivide", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
    Place{"Minus", SDLK_MINUS, SDL_SCANCODE_MINUS},
    Place{"Equal", SDLK_EQUALS, SDL_SCANCODE_EQUALS},
    Place{"BracketLeft", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET},
    Place{"BracketRight", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET},
    Place{"Backslash", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH},
    Place{"IntlBackslash", SDLK_LESS, SDL_SCANCODE_NONUSBACKSLASH},
    Place{"Semicolon", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON},
    Place{"Quote", SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE},
    Place{"Backquote", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE},
    Place{"Comma", SDLK_COMMA, SDL_SCANCODE_COMMA},
    Place{"Period", SDLK_PERIOD, SDL_SCANCODE_PERIOD},
    Place{"Slash", SDLK_SLASH, SDL_SCANCODE_SLASH},
    Place{"ShiftLeft", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT},
    Place{"ShiftRight", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT},
    Place{"ControlLeft", SDLK_LCTRL, SDL_SCANCODE_LCTRL},
    Place{"ControlRight", SDLK_RCTRL, SDL_SCANCODE_RCTRL},
    Place{"AltLeft", SDLK_LALT, SDL_SCANCODE_LALT},
    Place{"AltRight", SDLK_RALT, SDL_SCANCODE_RALT},
    Place{"MetaLeft", SDLK_LGUI, SDL_SCANCODE_LGUI},
    Place{"MetaRight", SDLK_RGUI, SDL_SCANCODE_RGUI},
    Place{"CapsLock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
    Place{"NumLock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR},
};

// Indexed by the digit, in step with kKeypadPlaces. A table is needed because SDL numbers the
// keypad from 1 to 9 and puts 0 last.
constexpr std::array<SDL_Keycode, 10> kKeypad{SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3,
                                              SDLK_KP_4, SDLK_KP_5, SDLK_KP_6, SDLK_KP_7,
                                              SDLK_KP_8, SDLK_KP_9};
constexpr std::array<SDL_Scancode, 10> kKeypadPlaces{
    SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
    SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
    SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};

// The one character that `key` types, or 0 (a named key such as "Enter", or "Dead").
char32_t typedCharacter(std::string_view key) {
  // firstUtf8Character reads the first byte unconditionally, so empty text must stop here.
  if (key.empty()) return 0;
  const Utf8Step first = firstUtf8Character(key);
  // The character has to fill the whole text: "Enter" starts with a one-byte E but is five bytes
  // long, so it gives 0, while a two-byte accented letter is returned.
  if (first.kind != Utf8Step::Kind::Character || first.length != key.size()) return 0;
  return first.code;
}

// Finds the SDL key for a browser code: computed for letters, digits and function keys, from
// kPlaces for the rest. On false, sym and scancode are left as the caller set them.
bool placeOf(std::string_view code, char32_t typed, SDL_Keycode& sym, SDL_Scancode& scancode) {
  // The digit when the code is the prefix and exactly one digit, else -1: "Numpad7" gives 7, while
  // "NumpadAdd" gives -1 and goes on to the table.
  const auto digitAfter = [&](std::string_view prefix) {
    return code.size() == prefix.size() + 1 && code.substr(0, prefix.size()) == prefix &&
                   code.back() >= '0' && code.back() <= '9'
               ? code.back() - '0'
               : -1;
  };
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    // The scancode follows the place alone, whatever the layout types there.
    scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (code[3] - 'A'));
    // The letter that the layout puts there, as SDL names the key.
    const char32_t lower = typed >= 'A' && typed <= 'Z' ? typed + 32 : typed;
    // On a French layout KeyQ types "a": the scancode is that of Q, the key code 'a'. A typed
    // character outside a to z, such as a Cyrillic letter, falls back to the US letter, here 'q'.
    sym = lower >= 'a' && lower <= 'z' ? static_cast<SDL_Keycode>(lower)
                                       : static_cast<SDL_Keycode>('a' + (code[3] - 'A'));
    return true;
  }
  if (const int digit = digitAfter("Digit"); digit >= 0) {
    // SDL's scancodes run from 1 to 9 and then 0, so 0 cannot be computed from SDL_SCANCODE_1. The
    // key code stays the digit even where the layout types something else, such as "&".
    scancode = digit == 0 ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + digit - 1);
    sym = static_cast<SDL_Keycode>('0' + digit);
    return true;
  }
  if (const int digit = digitAfter("Numpad"); digit >= 0) {
    sym = kKeypad[static_cast<std::size_t>(digit)];
    scancode = kKeypadPlaces[static_cast<std::size_t>(digit)];
    return true;
  }
  // At least one digit must follow the F, so std::stoi never gets empty text.
  if (code.size() >= 2 && code[0] == 'F' && code.substr(1).find_first_not_of("0123456789") ==
                                                std::string_view::npos) {
    const int number = std::stoi(std::string(code.substr(1)));
    // The sums below hold for F1 to F12 only, as SDL numbers F13 and above in a separate range.
    if (number < 1 || number > 12) return false;
    sym = static_cast<SDL_Keycode>(SDLK_F1 + (number - 1));
    scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (number - 1));
    return true;
  }
  for (const Place& place : kPlaces) {
    if (place.code == code) {
      sym = place.sym;
      scancode = place.scancode;
      return true;
    }
  }
  return false;
}

}  // namespace

// The down comes before the text it types. An up carries the key and modifiers but no text.
std::vector<WindowKeyEvent> windowKeyEvents(const WebKeyEvent& event) {
  const char32_t typed = typedCharacter(event.key);
  SDL_Keycode sym = SDLK_UNKNOWN;
  SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
  // On a down that types a character, the key stays SDLK_UNKNOWN and the text carries the meaning.
  // The matching up is dropped, so such a key gives no up event.
  if (!placeOf(event.code, typed, sym, scancode)) {
    // A key of no known place that types a character (a virtual keyboard's, say).
    if (!event.down || typed == 0) return {};
  }

  std::uint16_t mod = KMOD_NONE;
  // AltGr counts only when a printable character comes out. With an arrow key typed is 0, so Ctrl
  // and Alt are still reported. AltGr+Q typing "@" on a German layout is reported without either.
  const bool altGraph = (event.modifiers & kWebAltGraph) != 0 && typed >= 32;
  if (event.modifiers & kWebShift) mod |= KMOD_LSHIFT;
  if (event.modifiers & kWebNumLock) mod |= KMOD_NUM;
  // What AltGr types is a character: neither its Ctrl (as some systems report it) nor its
  // Alt makes a PC key of it.
  if (!altGraph) {
    if (event.modifiers & kWebCtrl) mod |= KMOD_LCTRL;
    if (event.modifiers & kWebLeftAlt) mod |= KMOD_LALT;
    if (event.modifiers & kWebRightAlt) mod |= KMOD_RALT;
  }

  if (!event.down) return {WindowKeyEvent::up(sym, mod)};
  std::vector<WindowKeyEvent> events{WindowKeyEvent::down(sym, mod, scancode)};
  // Control characters, DEL and characters beyond the Basic Multilingual Plane give no text: an
  // emoji at U+1F600 yields just the down event.
  if (typed >= 32 && typed != 127 && typed < 0x10000) {
    std::string text;
    appendUtf8(text, typed);
    events.push_back(WindowKeyEvent::typed(std::move(text)));
  }
  return events;
}

}  // namespace kestrun::platform
