#include "console/line_editor.h"

#include <array>

namespace kestrun {

using platform::Key;
using platform::KeyName;

namespace {

// Control characters with an editing meaning; the rest of 1..31, and 127, are typed as glyphs.
bool isEditingControl(std::uint8_t code) {
  switch (code) {
    case 0:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 18:
    case 20:
    case 21:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
      return true;
    default:
      return false;
  }
}

bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

LineEditor::Outcome beepOnly() { return {LineEditor::Action::Continue, true, std::nullopt}; }

}  // namespace

std::optional<std::uint8_t> LineEditor::typedByte(const Key& key) {
  if (!key.isCharacter() || isEditingControl(key.code)) return std::nullopt;
  return key.code;
}

LineEditor::Outcome LineEditor::type(std::span<const std::uint8_t> bytes) {
  // Each byte replaces the one under the cursor (overwrite) or is inserted; only typing at the
  // end, or inserting, makes the entry longer.
  std::size_t length = text_.size();
  std::size_t cursor = cursor_;
  for (std::size_t i = 0; i < bytes.size(); ++i, ++cursor) {
    if (insertMode_ || cursor == length) ++length;
  }
  if (length > kMaxLength) return beepOnly();

  Outcome outcome;
  outcome.changedFrom = cursor_;
  for (std::uint8_t byte : bytes) {
    const char c = static_cast<char>(byte);
    if (insertMode_ || cursor_ == text_.size()) {
      text_.insert(text_.begin() + static_cast<std::ptrdiff_t>(cursor_), c);
    } else {
      text_[cursor_] = c;
    }
    ++cursor_;
  }
  return outcome;
}

LineEditor::Outcome LineEditor::handle(const Key& key) {
  if (!key.isCharacter()) return handleExtended(key);
  if (!isEditingControl(key.code)) {
    const std::array<std::uint8_t, 1> one{key.code};
    return type(one);
  }
  return handleControl(key.code);
}

LineEditor::Outcome LineEditor::handleExtended(const Key& key) {
  switch (key.name) {
    // The extended keys act like the control character that stands for them.
    case KeyName::Left:
      return handleControl(29);
    case KeyName::Right:
      return handleControl(28);
    case KeyName::Home:
      return handleControl(11);
    case KeyName::End:
      return handleControl(14);
    case KeyName::CtrlLeft:
      return handleControl(2);
    case KeyName::CtrlRight:
      return handleControl(6);
    case KeyName::CtrlEnd:
      return handleControl(5);
    case KeyName::Insert:
      return handleControl(18);
    case KeyName::Up:
      return handleControl(30);
    case KeyName::Down:
      return handleControl(31);
    case KeyName::CtrlTwo:
      return handleControl(0);
    case KeyName::CtrlBreak:
      return handleControl(3);
    case KeyName::Delete:
      return cursor_ < text_.size() ? erase(cursor_, 1) : Outcome{};
    case KeyName::CtrlHome:
    case KeyName::CtrlPageDown:
    case KeyName::AltLetter:
    case KeyName::ShiftFunction:
    case KeyName::CtrlFunction:
    case KeyName::AltFunction:
      return beepOnly();
    case KeyName::Function:
    case KeyName::PageUp:
    case KeyName::PageDown:
    case KeyName::CtrlPageUp:
    case KeyName::OtherExtended:
    case KeyName::None:
      return {};
  }
  return {};
}

LineEditor::Outcome LineEditor::handleControl(std::uint8_t code) {
  switch (code) {
    case 13:
      insertMode_ = false;
      return {Action::Enter, false, std::nullopt};
    case 3:
      return {Action::Break, false, std::nullopt};
    case 8:
      if (text_.empty()) return {};
      if (cursor_ == 0) return erase(0, 1);
      --cursor_;
      return erase(cursor_, 1);
    case 27:
    case 21: {
      insertMode_ = false;
      Outcome outcome;
      if (!text_.empty()) outcome.changedFrom = 0;
      text_.clear();
      cursor_ = 0;
      return outcome;
    }
    case 29:
      insertMode_ = false;
      return moveTo(cursor_ > 0 ? cursor_ - 1 : 0);
    case 28: {
      insertMode_ = false;
      if (cursor_ < text_.size()) return moveTo(cursor_ + 1);
      const std::array<std::uint8_t, 1> blank{' '};
      return type(blank);
    }
    case 11:
      insertMode_ = false;
      return moveTo(0);
    case 14:
      insertMode_ = false;
      return moveTo(text_.size());
    case 2:
      insertMode_ = false;
      return wordLeft();
    case 6:
      insertMode_ = false;
      return wordRight();
    case 5: {
      insertMode_ = false;
      Outcome outcome;
      if (cursor_ < text_.size()) outcome.changedFrom = cursor_;
      text_.resize(cursor_);
      return outcome;
    }
    case 18:
      insertMode_ = !insertMode_;
      return {};
    case 9:
      return tab();
    case 10:
      insertMode_ = false;
      return {};
    case 20:
      // Ctrl-T would show or hide the function-key labels on row 25. The program assigns no
      // texts to the keys and never uses that row, so the key is accepted and nothing shows.
      return {};
    case 0:
    case 7:
    case 12:
    case 30:
    case 31:
      return beepOnly();
    default:
      return {};
  }
}

LineEditor::Outcome LineEditor::erase(std::size_t at, std::size_t count) {
  text_.erase(at, count);
  return {Action::Continue, false, at};
}

LineEditor::Outcome LineEditor::moveTo(std::size_t position) {
  cursor_ = position;
  return {};
}

LineEditor::Outcome LineEditor::wordLeft() {
  std::size_t i = cursor_;
  while (i > 0 && !isWordCharacter(text_[i - 1])) --i;
  while (i > 0 && isWordCharacter(text_[i - 1])) --i;
  return moveTo(i);
}

LineEditor::Outcome LineEditor::wordRight() {
  std::size_t i = cursor_;
  while (i < text_.size() && isWordCharacter(text_[i])) ++i;
  while (i < text_.size() && !isWordCharacter(text_[i])) ++i;
  return moveTo(i);
}

LineEditor::Outcome LineEditor::tab() {
  // Blanks up to the next multiple of 8 from the start of the entry, typed one by one; the
  // first that does not fit is refused with a beep.
  Outcome outcome;
  const std::size_t blanks = 8 - cursor_ % 8;
  const std::array<std::uint8_t, 1> blank{' '};
  for (std::size_t i = 0; i < blanks; ++i) {
    const Outcome one = type(blank);
    if (one.beep) {
      outcome.beep = true;
      break;
    }
    if (!outcome.changedFrom) outcome.changedFrom = one.changedFrom;
  }
  return outcome;
}

}  // namespace kestrun
