// The line editor on arbitrary keys: the entry stays within 255 bytes without a NUL, the
// cursor within the entry; a change is always reported from a place at or before the first
// byte that changed; a beep changes nothing (but the blanks a Tab typed before the limit); the
// keys that leave insert mode leave it; and a batch of typed bytes gives what the same bytes
// typed one by one give, or is refused whole.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "fuzz_check.h"

namespace {

using namespace kestrun;
using platform::Key;
using platform::KeyName;

constexpr std::array<KeyName, 24> kNamed{
    KeyName::Left,      KeyName::Right,         KeyName::Up,           KeyName::Down,
    KeyName::Home,      KeyName::End,           KeyName::Insert,       KeyName::Delete,
    KeyName::PageUp,    KeyName::PageDown,      KeyName::CtrlLeft,     KeyName::CtrlRight,
    KeyName::CtrlHome,  KeyName::CtrlEnd,       KeyName::CtrlPageUp,   KeyName::CtrlPageDown,
    KeyName::Function,  KeyName::ShiftFunction, KeyName::CtrlFunction, KeyName::AltFunction,
    KeyName::AltLetter, KeyName::CtrlTwo,       KeyName::CtrlBreak,    KeyName::OtherExtended,
};

// Keys after which insert mode is off, by the table of the editing keys.
bool leavesInsertMode(const Key& key) {
  if (key.isCharacter()) {
    switch (key.code) {
      case 13:
      case 27:
      case 21:
      case 29:
      case 28:
      case 11:
      case 14:
      case 2:
      case 6:
      case 5:
      case 10:
        return true;
      default:
        return false;
    }
  }
  switch (key.name) {
    case KeyName::Left:
    case KeyName::Right:
    case KeyName::Home:
    case KeyName::End:
    case KeyName::CtrlLeft:
    case KeyName::CtrlRight:
    case KeyName::CtrlEnd:
      return true;
    default:
      return false;
  }
}

bool isTab(const Key& key) { return key.isCharacter() && key.code == 9; }

void checkEntry(const LineEditor& editor) {
  REQUIRE(editor.text().size() <= LineEditor::kMaxLength);
  REQUIRE(editor.cursor() <= editor.text().size());
  REQUIRE(editor.text().find('\0') == std::string::npos);
}

void checkChange(const std::string& before, const LineEditor::Outcome& outcome,
                 const LineEditor& editor) {
  if (before == editor.text()) return;
  REQUIRE(outcome.changedFrom.has_value());
  const std::size_t from = *outcome.changedFrom;
  REQUIRE(from <= before.size() && from <= editor.text().size());
  REQUIRE(before.compare(0, from, editor.text(), 0, from) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  LineEditor editor;
  while (in.remaining_bytes() > 0) {
    const std::string before = editor.text();
    const std::size_t cursorBefore = editor.cursor();
    const bool insertBefore = editor.insertMode();

    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      // A batch of bytes typed faster than they are shown.
      std::vector<std::uint8_t> batch;
      for (int n = in.ConsumeIntegralInRange(1, 16); n > 0; --n) {
        const Key key = Key::character(in.ConsumeIntegral<std::uint8_t>());
        if (auto byte = LineEditor::typedByte(key)) batch.push_back(*byte);
      }
      LineEditor oneByOne = editor;
      bool refused = false;
      for (std::uint8_t byte : batch) refused |= oneByOne.handle(Key::character(byte)).beep;
      const LineEditor::Outcome outcome = editor.type(batch);
      checkEntry(editor);
      if (outcome.beep) {
        REQUIRE(editor.text() == before && editor.cursor() == cursorBefore);
      } else {
        REQUIRE(!refused);
        REQUIRE(editor.text() == oneByOne.text() && editor.cursor() == oneByOne.cursor());
        checkChange(before, outcome, editor);
      }
      continue;
    }

    Key key;
    if (in.ConsumeBool()) {
      key = Key::character(in.ConsumeIntegral<std::uint8_t>());
    } else {
      key = Key::named(kNamed[in.ConsumeIntegralInRange<std::size_t>(0, kNamed.size() - 1)],
                       in.ConsumeIntegralInRange<std::uint8_t>(1, 12));
    }
    const LineEditor::Outcome outcome = editor.handle(key);
    checkEntry(editor);
    checkChange(before, outcome, editor);
    if (outcome.beep && !isTab(key)) {
      REQUIRE(editor.text() == before && editor.cursor() == cursorBefore);
    }
    if (leavesInsertMode(key)) REQUIRE(!editor.insertMode());
    if (key.name == KeyName::Insert || key == Key::character(18)) {
      REQUIRE(editor.insertMode() != insertBefore);
    }
    if (outcome.action != LineEditor::Action::Continue) editor = LineEditor();  // a new entry
  }
  return 0;
}
