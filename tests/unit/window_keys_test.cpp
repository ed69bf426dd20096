/*
 * Feeds hand-made key events to a WindowKeyTranslator and compares what gathers in its Output with
 * the expected keys. Each sequence goes through take() in order of arrival and closes with
 * endOfEvents(), since a press whose meaning depends on the text after it can stay undecided until
 * then. The translator carries state from one event to the next, so independent sequences get a
 * translator of their own. The first test walks a table of single presses, the second covers the
 * full-screen request, and the third sends several presses through one translator.
 */
#include "platform/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrun::platform {
namespace {

using E = WindowKeyEvent;

// Takes an int so that character literals and plain codes both fit without a cast at the call; the
// code is narrowed to one byte, so keep it within 0 to 255. Letters outside ASCII are given by
// their code page 437 byte, as 130 for the letter whose UTF-8 text is C3 A9.
Key ch(int code) { return Key::character(static_cast<std::uint8_t>(code)); }
// The number is the function key's (11 for Ctrl-F11) or, for AltLetter, the capital letter's code:
// 'X' even where the press was SDLK_x. Other names leave it 0.
Key named(KeyName name, int number = 0) {
  return Key::named(name, static_cast<std::uint8_t>(number));
}
// Expected where a press does give a key but one without a name of its own here, such as Shift-Tab
// or Ctrl-Up. That differs from an empty list, which expects no key at all.
const Key kOther = named(KeyName::OtherExtended);

// Makes failure messages readable: 'a' then Enter gives "ch 97; ch 13; ", and an empty list gives
// an empty string. A named key shows its enumerator's value, not its name.
std::string describe(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& k : keys) {
    text += k.isCharacter() ? "ch " + std::to_string(k.code)
                            : "named " + std::to_string(static_cast<int>(k.name)) + "/" +
                                  std::to_string(k.number);
    text += "; ";
  }
  return text;
}

// The events of one key press as SDL delivers them, and what they give. A printable key
// comes as its press and then its text; the translator sees the end of the waiting events
// after the last.
struct Case {
  const char* what;
  // Leave the closing endOfEvents() out of the list; the loop below the table sends it.
  std::vector<E> events;
  // In the order they must come out; empty when the events give no key.
  std::vector<Key> keys;
};

TEST(WindowKeys, EveryPcKeyFromItsPressOrItsText) {
  const std::uint16_t ctrl = KMOD_LCTRL, shift = KMOD_LSHIFT, alt = KMOD_LALT;
  // Right Alt stands apart because it may be AltGr, so its letter is judged by the text that
  // follows: for Q, "@" is typed as it is, while "q" or no text makes it Alt-Q.
  const std::uint16_t altGr = KMOD_RALT, num = KMOD_NUM;
  // Ctrl with a letter gives the letter's place in the alphabet: C is 3, Z is 26. Alt with keypad
  // digits builds a decimal number: 1, 3, 0 goes 1, 13, 130, and 3, 0, 0 makes 300, which leaves
  // 300 - 256 = 44. Where a row passes a third argument to E::down, it is the scancode, which lets
  // keycode 0x0444 on the A key still count as Ctrl-A.
  const Case cases[] = {
      {"letter", {E::down(SDLK_a), E::typed("a")}, {ch('a')}},
      {"shifted letter", {E::down(SDLK_a, shift), E::typed("A")}, {ch('A')}},
      {"accented letter from the layout", {E::typed("\xC3\xA9")}, {ch(130)}},
      {"one half", {E::typed("\xC2\xBD")}, {ch(171)}},
      {"no such character in code page 437", {E::typed("\xE2\x82\xAC")}, {}},
      {"text of two characters (input method)", {E::typed("ab")}, {ch('a'), ch('b')}},
      {"Enter", {E::down(SDLK_RETURN)}, {ch(13)}},
      {"keypad Enter", {E::down(SDLK_KP_ENTER)}, {ch(13)}},
      {"Ctrl-Enter", {E::down(SDLK_RETURN, ctrl)}, {ch(10)}},
      {"Backspace", {E::down(SDLK_BACKSPACE)}, {ch(8)}},
      {"Ctrl-Backspace", {E::down(SDLK_BACKSPACE, ctrl)}, {ch(127)}},
      {"Esc", {E::down(SDLK_ESCAPE)}, {ch(27)}},
      {"Tab", {E::down(SDLK_TAB), E::typed("\t")}, {ch(9)}},
      {"Shift-Tab", {E::down(SDLK_TAB, shift)}, {kOther}},
      {"Ctrl-C, its text dropped", {E::down(SDLK_c, ctrl), E::typed("c")}, {ch(3)}},
      {"Ctrl-Z", {E::down(SDLK_z, ctrl)}, {ch(26)}},
      {"Ctrl with a letter of a non-Latin layout",
       {E::down(0x0444, ctrl, SDL_SCANCODE_A)},
       {ch(1)}},
      {"Ctrl-2", {E::down(SDLK_2, ctrl, SDL_SCANCODE_2)}, {named(KeyName::CtrlTwo)}},
      {"Ctrl-Shift-2", {E::down(SDLK_2, ctrl | shift, SDL_SCANCODE_2)}, {named(KeyName::CtrlTwo)}},
      {"Ctrl-6", {E::down(SDLK_6, ctrl)}, {ch(30)}},
      {"Ctrl-minus", {E::down(SDLK_MINUS, ctrl)}, {ch(31)}},
      {"Ctrl-[", {E::down(SDLK_LEFTBRACKET, ctrl)}, {ch(27)}},
      {"Ctrl-backslash", {E::down(SDLK_BACKSLASH, ctrl)}, {ch(28)}},
      {"Ctrl-]", {E::down(SDLK_RIGHTBRACKET, ctrl)}, {ch(29)}},
      {"Ctrl-1 gives nothing, nor its text", {E::down(SDLK_1, ctrl), E::typed("1")}, {kOther}},
      {"Ctrl-Pause", {E::down(SDLK_PAUSE, ctrl, SDL_SCANCODE_PAUSE)}, {named(KeyName::CtrlBreak)}},
      {"Ctrl-Scroll Lock",
       {E::down(SDLK_SCROLLLOCK, ctrl, SDL_SCANCODE_SCROLLLOCK)},
       {named(KeyName::CtrlBreak)}},
      {"Pause alone", {E::down(SDLK_PAUSE, 0, SDL_SCANCODE_PAUSE)}, {}},
      {"Left", {E::down(SDLK_LEFT)}, {named(KeyName::Left)}},
      {"Shift-Right", {E::down(SDLK_RIGHT, shift)}, {named(KeyName::Right)}},
      {"Ctrl-Left", {E::down(SDLK_LEFT, ctrl)}, {named(KeyName::CtrlLeft)}},
      {"Ctrl-Right", {E::down(SDLK_RIGHT, ctrl)}, {named(KeyName::CtrlRight)}},
      {"Ctrl-Up", {E::down(SDLK_UP, ctrl)}, {kOther}},
      {"Up", {E::down(SDLK_UP)}, {named(KeyName::Up)}},
      {"Down", {E::down(SDLK_DOWN)}, {named(KeyName::Down)}},
      {"Home", {E::down(SDLK_HOME)}, {named(KeyName::Home)}},
      {"Ctrl-Home", {E::down(SDLK_HOME, ctrl)}, {named(KeyName::CtrlHome)}},
      {"Ctrl-End", {E::down(SDLK_END, ctrl)}, {named(KeyName::CtrlEnd)}},
      {"PgUp", {E::down(SDLK_PAGEUP)}, {named(KeyName::PageUp)}},
      {"Ctrl-PgDn", {E::down(SDLK_PAGEDOWN, ctrl)}, {named(KeyName::CtrlPageDown)}},
      {"Ins", {E::down(SDLK_INSERT)}, {named(KeyName::Insert)}},
      {"Del", {E::down(SDLK_DELETE)}, {named(KeyName::Delete)}},
      {"Alt-Del", {E::down(SDLK_DELETE, alt)}, {kOther}},
      {"keypad 4 without Num Lock", {E::down(SDLK_KP_4)}, {named(KeyName::Left)}},
      {"keypad point without Num Lock", {E::down(SDLK_KP_PERIOD)}, {named(KeyName::Delete)}},
      {"keypad 5 without Num Lock", {E::down(SDLK_KP_5)}, {}},
      {"the other keypad digits without Num Lock",
       {E::down(SDLK_KP_0), E::down(SDLK_KP_1), E::down(SDLK_KP_2), E::down(SDLK_KP_3),
        E::down(SDLK_KP_6), E::down(SDLK_KP_7), E::down(SDLK_KP_8), E::down(SDLK_KP_9)},
       {named(KeyName::Insert), named(KeyName::End), named(KeyName::Down), named(KeyName::PageDown),
        named(KeyName::Right), named(KeyName::Home), named(KeyName::Up), named(KeyName::PageUp)}},
      {"Ctrl with keypad 7 (Num Lock on)",
       {E::down(SDLK_KP_7, ctrl | num)},
       {named(KeyName::CtrlHome)}},
      {"keypad 4 with Num Lock", {E::down(SDLK_KP_4, num), E::typed("4")}, {ch('4')}},
      {"F1", {E::down(SDLK_F1)}, {named(KeyName::Function, 1)}},
      {"Shift-F2", {E::down(SDLK_F2, shift)}, {named(KeyName::ShiftFunction, 2)}},
      {"Ctrl-F11", {E::down(SDLK_F11, ctrl)}, {named(KeyName::CtrlFunction, 11)}},
      {"Alt-F12", {E::down(SDLK_F12, alt)}, {named(KeyName::AltFunction, 12)}},
      {"Alt-X, its text dropped",
       {E::down(SDLK_x, alt), E::typed("x")},
       {named(KeyName::AltLetter, 'X')}},
      {"Alt-1", {E::down(SDLK_1, alt), E::typed("1")}, {kOther}},
      {"AltGr-Q types what the layout gives", {E::down(SDLK_q, altGr), E::typed("@")}, {ch('@')}},
      {"right Alt on a layout without AltGr",
       {E::down(SDLK_q, altGr), E::typed("q")},
       {named(KeyName::AltLetter, 'Q')}},
      {"right Alt with no text at all", {E::down(SDLK_q, altGr)}, {named(KeyName::AltLetter, 'Q')}},
      {"right Alt held, then another key",
       {E::down(SDLK_q, altGr), E::down(SDLK_RETURN)},
       {named(KeyName::AltLetter, 'Q'), ch(13)}},
      {"Alt with keypad digits types that code when Alt is let go",
       {E::down(SDLK_LALT, alt), E::down(SDLK_KP_1, alt), E::down(SDLK_KP_3, alt | num),
        E::typed("3"), E::down(SDLK_KP_0, alt), E::up(SDLK_LALT)},
       {ch(130)}},
      {"Alt keypad codes count modulo 256",
       {E::down(SDLK_KP_3, alt), E::down(SDLK_KP_0, alt), E::down(SDLK_KP_0, alt),
        E::up(SDLK_LALT)},
       {ch(44)}},
      {"Alt keypad 0 types nothing", {E::down(SDLK_KP_0, alt), E::up(SDLK_LALT)}, {}},
      {"Alt let go with no digits", {E::down(SDLK_LALT, alt), E::up(SDLK_LALT)}, {}},
      {"modifiers alone", {E::down(SDLK_LCTRL, ctrl), E::down(SDLK_LSHIFT, shift)}, {}},
  };
  for (const Case& c : cases) {
    // A new translator for each row, or digits, a held right Alt or a text still to be dropped
    // could leak into the next row.
    WindowKeyTranslator translator;
    WindowKeyTranslator::Output out;
    for (const E& event : c.events) translator.take(event, out);
    // Must come before the checks: a right-Alt letter with no text after it is settled here.
    translator.endOfEvents(out);
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it; the label
    // tells which one failed.
    EXPECT_EQ(out.keys, c.keys) << c.what << ": got " << describe(out.keys);
    EXPECT_FALSE(out.toggleFullScreen) << c.what;
  }
}

TEST(WindowKeys, AltEnterAsksForFullScreenAndTypesNothing) {
  for (SDL_Keycode enter : {SDLK_RETURN, SDLK_KP_ENTER}) {
    WindowKeyTranslator translator;
    WindowKeyTranslator::Output out;
    translator.take(E::down(enter, KMOD_LALT), out);
    // The Enter press was used up by the request, so text that comes with it must not reach the
    // keys either.
    translator.take(E::typed("\r"), out);
    translator.endOfEvents(out);
    EXPECT_TRUE(out.toggleFullScreen);
    EXPECT_TRUE(out.keys.empty()) << describe(out.keys);
  }
}

// A text event that follows a key taken as a key is dropped only once: the next key's text
// is typed.
TEST(WindowKeys, OnlyTheTextOfAKeyTakenAsAKeyIsDropped) {
  // One translator for the whole sequence, because the test is about what a press leaves behind
  // for the next one.
  WindowKeyTranslator translator;
  WindowKeyTranslator::Output out;
  // No text follows this Alt-X, so the translator may still be waiting to drop one when Y goes
  // down. That press has to end the wait, or "y" would be lost.
  translator.take(E::down(SDLK_x, KMOD_LALT), out);
  translator.take(E::down(SDLK_y), out);
  translator.take(E::typed("y"), out);
  // The same again with Ctrl-1, which gives kOther: its missing text must not cost the "z".
  translator.take(E::down(SDLK_1, KMOD_LCTRL), out);
  translator.take(E::down(SDLK_z), out);
  translator.take(E::typed("z"), out);
  translator.endOfEvents(out);
  // The parentheses around the vector keep the macro from splitting its arguments at the commas
  // inside the braces.
  EXPECT_EQ(out.keys, (std::vector<Key>{named(KeyName::AltLetter, 'X'), ch('y'), kOther, ch('z')}))
      << describe(out.keys);
}

}  // namespace
}  // namespace kestrun::platform
