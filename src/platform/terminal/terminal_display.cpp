/*
 * Turns the screen model into terminal bytes that collect in pending_. present() remembers the
 * screen and draws its changed spans through the encoder, and flush() alone passes the bytes to
 * the writer. resize() and redrawAll() drop waiting bytes, reset the encoder and draw the
 * remembered screen in full, if there has been a present() before.
 */
#include "platform/terminal/terminal_display.h"

#include <algorithm>
#include <array>

#include "platform/picture/shown_cell.h"

namespace kestrun::platform {

namespace {

constexpr int kMinimumRows = 24;

}  // namespace

TerminalDisplay::TerminalDisplay(TerminalCapabilities capabilities, Writer writer,
                                 TerminalSetUp setUp, CharacterSet charset)
    : encoder_(std::move(capabilities), std::move(charset)),
      writer_(std::move(writer)),
      setUp_(setUp) {
  const CharacterSet& set = encoder_.charset();
  // Asks the encoder's set, because the constructor's parameter has been moved from.
  if (!set.utf8()) repertoire_ = repertoireOf([&set](char32_t c) { return set.shows(c); });
  encoder_.reset(rows_, columns_, setUp_.blank, setUp_.cursorHidden);
}

void TerminalDisplay::present(const Screen& screen, const ScreenChanges& changes) {
  screen_ = &screen;
  draw(&changes);
}

void TerminalDisplay::beep() { pending_ += encoder_.capabilities().bellSequence; }

void TerminalDisplay::flush() {
  if (pending_.empty()) return;
  writer_(pending_);
  pending_.clear();
  // Taken over only once the bytes are written, so a drawing still waiting does not change what
  // the getters report.
  cursorShown_ = encoder_.cursorShown();
  cursorShapeSet_ = cursorShapeSet_ || encoder_.cursorShapeWritten();
  cursorColorSet_ = cursorColorSet_ || encoder_.cursorColorWritten();
}

bool TerminalDisplay::tooSmall() const {
  return columns_ < Screen::kColumns || rows_ < kMinimumRows;
}

void TerminalDisplay::resize(int rows, int columns, bool drawNow) {
  // Bytes still waiting were made for the old size.
  pending_.clear();
  rows_ = rows;
  columns_ = columns;
  if (screen_ == nullptr) {
    // Nothing drawn yet: the terminal is as its set-up left it.
    encoder_.reset(rows, columns, setUp_.blank, setUp_.cursorHidden);
  } else {
    // After a size change the encoder may assume neither blank cells nor a hidden cursor, so it
    // sends the cursor's state again.
    encoder_.reset(rows, columns, false, false);
  }
  everything_ = true;
  noticeShown_ = false;
  if (drawNow && screen_ != nullptr) {
    draw(nullptr);
    flush();
  }
}

void TerminalDisplay::redrawAll() {
  // The set-up sequence was sent again: an alternate screen is blank again, the cursor hidden.
  pending_.clear();
  encoder_.reset(rows_, columns_, setUp_.blank, setUp_.cursorHidden);
  everything_ = true;
  noticeShown_ = false;
  if (screen_ != nullptr) {
    draw(nullptr);
    flush();
  }
}

void TerminalDisplay::drawNotice() {
  static constexpr std::array<std::string_view, 3> kLines{"KESTRUN needs a window",
                                                          "of at least 80 columns", "and 24 rows."};
  const TerminalCapabilities& caps = encoder_.capabilities();
  // Colours go off before the clear, which on some terminals fills with the current background.
  pending_ += "\x1b[0m";
  pending_ += caps.clear;
  pending_ += caps.hideCursor;
  // Cut to the window: 2 rows of 10 columns get "KESTRUN ne" and "of at leas".
  for (int i = 0; i < static_cast<int>(kLines.size()) && i < rows_; ++i) {
    pending_ += "\x1b[" + std::to_string(i + 1) + "H";
    pending_ += kLines[static_cast<std::size_t>(i)].substr(
        0, static_cast<std::size_t>(std::max(columns_, 0)));
  }
  noticeShown_ = true;
  // What the terminal shows now is the notice; the screen is drawn in full once it fits.
  encoder_.reset(rows_, columns_, false, true);
  everything_ = true;
}

void TerminalDisplay::draw(const ScreenChanges* changes) {
  if (tooSmall()) {
    // Sent once, until resize() or redrawAll() clears the flag. Changes presented meanwhile are
    // not lost, as everything_ stays set until a drawing fits.
    if (!noticeShown_) drawNotice();
    return;
  }
  const Screen& screen = *screen_;
  const int rows = encoder_.rowsDrawn();
  for (int row = 1; row <= rows; ++row) {
    int first = 1, last = Screen::kColumns;
    if (!everything_ && changes != nullptr) {
      const ScreenChanges::Span span = changes->rows[static_cast<std::size_t>(row - 1)];
      if (span.empty()) continue;
      first = span.first;
      last = span.last;
    }
    for (int column = first; column <= last; ++column) {
      encoder_.want(row, column, encoder_.cell(shownCell(screen, row, column, repertoire_)));
    }
  }
  // The encoder keeps the wanted cells, so from here on the changed spans are enough.
  everything_ = false;
  // The cursor in the colour the PC's had: its cell's foreground.
  std::optional<Rgb> cursorColor;
  if (screen.cursor.visible && !screen.graphics()) {
    const int column = std::clamp(screen.cursor.column, 1, Screen::kColumns);
    // The low four bits are the foreground: attribute 0x1E gives colour 14.
    cursorColor = textColor(screen.cell(screen.cursor.row, column).attr & 15);
  }
  // Runs even when no cell changed, since the cursor may have moved.
  encoder_.encode(pending_, screen.cursor, cursorColor);
}

}  // namespace kestrun::platform
