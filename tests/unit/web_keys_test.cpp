#include "platform/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrun::platform {
namespace {

Key ch(int code) { return Key::character(static_cast<std::uint8_t>(code)); }
Key named(KeyName name, int number = 0) {
  return Key::named(name, static_cast<std::uint8_t>(number));
}

// One browser event at a time, as the page reports them (down unless `up`).
struct Event {
  std::string code;
  std::string key;
  std::uint32_t modifiers = 0;
  bool up = false;
};

std::vector<Key> keysOf(const std::vector<Event>& events) {
  WindowKeyTranslator translator;
  WindowKeyTranslator::Output out;
  for (const Event& event : events) {
    for (const WindowKeyEvent& e :
         windowKeyEvents(WebKeyEvent{!event.up, event.code, event.key, event.modifiers})) {
      translator.take(e, out);
    }
    translator.endOfEvents(out);
  }
  return out.keys;
}

// The browser's key events through the window's table: characters as the layout types them,
// the PC's named and control keys by their place.
TEST(WebKeys, BrowserEventsGiveThePcKeys) {
  const std::uint32_t shift = kWebShift, ctrl = kWebCtrl, alt = kWebLeftAlt;
  const std::uint32_t rightAlt = kWebRightAlt, altGraph = kWebAltGraph, num = kWebNumLock;
  const struct {
    const char* what;
    std::vector<Event> events;
    std::vector<Key> keys;
  } cases[] = {
      {"letter", {{"KeyA", "a"}}, {ch('a')}},
      {"shifted letter", {{"KeyA", "A", shift}}, {ch('A')}},
      {"a letter of another layout's place (AZERTY)", {{"KeyQ", "a"}}, {ch('a')}},
      {"accented letter", {{"Digit2", "\xC3\xA9"}}, {ch(130)}},
      {"no such character in code page 437", {{"KeyE", "\xE2\x82\xAC", altGraph}}, {}},
      {"a dead key, then its letter", {{"BracketLeft", "Dead"}, {"KeyE", "\xC3\xAA"}}, {ch(136)}},
      {"blank", {{"Space", " "}}, {ch(' ')}},
      {"Enter", {{"Enter", "Enter"}}, {ch(13)}},
      {"Ctrl-Enter", {{"Enter", "Enter", ctrl}}, {ch(10)}},
      {"Backspace", {{"Backspace", "Backspace"}}, {ch(8)}},
      {"Ctrl-Backspace", {{"Backspace", "Backspace", ctrl}}, {ch(127)}},
      {"Ctrl-C", {{"KeyC", "c", ctrl}}, {ch(3)}},
      {"Ctrl-2", {{"Digit2", "2", ctrl}}, {named(KeyName::CtrlTwo)}},
      {"Alt-X", {{"KeyX", "x", alt}}, {named(KeyName::AltLetter, 'X')}},
      {"Right Alt on a layout without AltGr", {{"KeyX", "x", rightAlt}},
       {named(KeyName::AltLetter, 'X')}},
      {"AltGr, reported with Ctrl and Alt", {{"KeyQ", "@", ctrl | rightAlt | altGraph}},
       {ch('@')}},
      {"Ctrl-Left", {{"ArrowLeft", "ArrowLeft", ctrl}}, {named(KeyName::CtrlLeft)}},
      {"Ins", {{"Insert", "Insert"}}, {named(KeyName::Insert)}},
      {"Shift-F3", {{"F3", "F3", shift}}, {named(KeyName::ShiftFunction, 3)}},
      {"keypad digit with Num Lock", {{"Numpad7", "7", num}}, {ch('7')}},
      {"keypad Home without Num Lock", {{"Numpad7", "Home"}}, {named(KeyName::Home)}},
      {"Ctrl+Pause", {{"Pause", "Cancel", ctrl}}, {named(KeyName::CtrlBreak)}},
      {"Ctrl+Scroll Lock", {{"ScrollLock", "ScrollLock", ctrl}}, {named(KeyName::CtrlBreak)}},
      {"Alt with keypad digits, then Alt let go",
       {{"AltLeft", "Alt", alt}, {"Numpad1", "End", alt}, {"Numpad3", "PageDown", alt},
        {"Numpad0", "Insert", alt}, {"AltLeft", "Alt", 0, true}},
       {ch(130)}},
      {"a modifier alone", {{"ShiftLeft", "Shift", shift}}, {}},
      {"a key of no known place that types", {{"", "x"}}, {ch('x')}},
      {"a key of no known place that types nothing", {{"", "Unidentified"}}, {}},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(keysOf(test.events), test.keys) << test.what;
  }
}

}  // namespace
}  // namespace kestrun::platform
