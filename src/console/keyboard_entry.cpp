// The console's keyboard entry: the prompt, the line editor fed with the keys (those already
// waiting joined into one batch), the echo of the line on the screen, and the parse of the
// line with its "Redo from start".

#include <algorithm>
#include <vector>

#include "common/program_end.h"
#include "console/console.h"
#include "console/entry_parser.h"
#include "console/line_editor.h"

namespace kestrun {

using platform::Key;

namespace {

// Waiting keys collected into one batch of typing.
constexpr std::size_t kTypeAheadBatch = 16;

}  // namespace

// One entry on the console's screen. The line is echoed in consecutive cells from the one
// where it began, wrapping from column 80 to column 1 of the next row as text does.
class KeyboardEntry {
 public:
  explicit KeyboardEntry(Console& console) : console_(console), screen_(console.screen_) {}

  EntryValue read(std::string_view prompt, bool questionMark, EntryTarget target);

 private:
  static constexpr int kColumns = Console::kColumns;
  static constexpr int kWindowBottom = Console::kWindowBottom;
  static constexpr int kLastRow = Console::kLastRow;

  std::string editLine();
  std::optional<Key> waitForKey(bool insertMode);

  // The cell of the line's character at `index`.
  int rowOf(std::size_t index) const;
  int columnOf(std::size_t index) const;
  // Scrolls the text window until the cell of `index` is on the screen.
  void keepVisible(const std::string& text, std::size_t index);
  // Draws the line from `from` on, blanking the cells it no longer covers.
  void redraw(const std::string& text, std::size_t from);
  void placeCursor(const std::string& text, std::size_t index);

  Console& console_;
  platform::Screen& screen_;
  // The line being edited: the cell of its first character (moved up when the window
  // scrolls under it) and how many of its cells are drawn.
  int row_ = 1;
  int column_ = 1;
  std::size_t shown_ = 0;
};

EntryValue KeyboardEntry::read(std::string_view prompt, bool questionMark, EntryTarget target) {
  for (;;) {
    console_.writeRaw(prompt);
    if (questionMark) console_.writeRaw("? ");
    if (screen_.cursor.column == Console::kPendingColumn) console_.lineEnd();

    const std::string entry = editLine();
    console_.lineEnd();

    EntryError error = EntryError::Redo;
    if (target == EntryTarget::Number) {
      const NumberEntry number = parseNumberEntry(entry);
      if (number.ok()) return number.value;
      error = number.error;
    } else {
      TextEntry text = parseTextEntry(entry);
      if (text.ok) return std::move(text.value);
    }

    const std::string_view message = entryErrorMessage(error);
    if (!message.empty()) {
      console_.lineEnd();
      console_.writeRaw(message);
    }
    console_.lineEnd();
    console_.writeRaw("Redo from start");
    console_.lineEnd();
  }
}

std::optional<Key> KeyboardEntry::waitForKey(bool insertMode) {
  screen_.cursor.visible = true;
  screen_.cursor.insert = insertMode;
  console_.present();
  std::optional<Key> key = console_.keyboard_.readKey();
  screen_.cursor.visible = false;
  screen_.cursor.insert = false;
  return key;
}

std::string KeyboardEntry::editLine() {
  LineEditor editor;
  row_ = screen_.cursor.row;
  column_ = screen_.cursor.column;
  shown_ = 0;
  std::optional<Key> pending;
  std::vector<std::uint8_t> batch;
  batch.reserve(kTypeAheadBatch);

  for (;;) {
    Key key;
    if (pending) {
      key = *pending;
      pending.reset();
    } else {
      const std::optional<Key> read = waitForKey(editor.insertMode());
      if (!read) raiseFatal(ErrorCode::InputPastEndOfFile);
      key = *read;
    }

    LineEditor::Outcome outcome;
    if (const auto byte = LineEditor::typedByte(key)) {
      // Characters already waiting join this one: one change, one redraw, one presentation.
      batch.assign(1, *byte);
      while (batch.size() < kTypeAheadBatch) {
        const std::optional<Key> next = console_.keyboard_.pollKey();
        if (!next) break;
        const auto nextByte = LineEditor::typedByte(*next);
        if (!nextByte) {
          pending = next;
          break;
        }
        batch.push_back(*nextByte);
      }
      outcome = editor.type(batch);
    } else {
      outcome = editor.handle(key);
    }

    if (outcome.beep) console_.beep();
    if (outcome.changedFrom) redraw(editor.text(), *outcome.changedFrom);
    if (outcome.action == LineEditor::Action::Break) {
      placeCursor(editor.text(), editor.text().size());
      throw BreakEnd{};
    }
    placeCursor(editor.text(), editor.cursor());
    if (outcome.action == LineEditor::Action::Enter) return editor.text();
  }
}

int KeyboardEntry::rowOf(std::size_t index) const {
  return row_ + static_cast<int>((column_ - 1 + index) / kColumns);
}

int KeyboardEntry::columnOf(std::size_t index) const {
  return static_cast<int>((column_ - 1 + index) % kColumns) + 1;
}

void KeyboardEntry::keepVisible(const std::string& text, std::size_t index) {
  if (rowOf(index) <= kWindowBottom) return;
  if (row_ == kLastRow) {
    if (rowOf(index) == kLastRow) return;
    // An entry begun on row 25 that needs a second row moves into the text window, below
    // everything else, since row 25 has no row after it and never scrolls.
    for (std::size_t i = 0; i < shown_ && rowOf(i) == kLastRow; ++i) {
      console_.writeCell(kLastRow, columnOf(i), ' ');
    }
    console_.scrollWindow();
    row_ = kWindowBottom;
    while (rowOf(index) > kWindowBottom) {
      console_.scrollWindow();
      --row_;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      console_.writeCell(rowOf(i), columnOf(i), static_cast<std::uint8_t>(text[i]));
    }
    shown_ = text.size();
    return;
  }
  while (rowOf(index) > kWindowBottom) {
    console_.scrollWindow();
    --row_;
  }
}

void KeyboardEntry::redraw(const std::string& text, std::size_t from) {
  const std::size_t end = std::max(shown_, text.size());
  if (end == 0) return;
  keepVisible(text, end - 1);
  for (std::size_t i = from; i < end; ++i) {
    const std::uint8_t byte = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    console_.writeCell(rowOf(i), columnOf(i), byte);
  }
  shown_ = text.size();
}

void KeyboardEntry::placeCursor(const std::string& text, std::size_t index) {
  keepVisible(text, index);
  screen_.cursor.row = rowOf(index);
  screen_.cursor.column = columnOf(index);
}

EntryValue Console::readEntry(std::string_view prompt, bool questionMark, EntryTarget target) {
  return KeyboardEntry(*this).read(prompt, questionMark, target);
}

float Console::readNumber(std::string_view prompt, bool questionMark) {
  return std::get<float>(readEntry(prompt, questionMark, EntryTarget::Number));
}

std::string Console::readText(std::string_view prompt, bool questionMark) {
  return std::get<std::string>(readEntry(prompt, questionMark, EntryTarget::Text));
}

}  // namespace kestrun
