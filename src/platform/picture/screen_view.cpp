/*
 * Keeps a copy of the presented screen, its picture and a list of the picture areas redrawn.
 * present() brings the blink phase up to date, applies the changes to the copy and redraws the
 * changed cells; takeBlinkPhase() redraws what blinks between presentations. Both draw from the
 * copy, so it must be updated before redrawCells is called. Until the first presentation a blink
 * turn is noted but draws nothing.
 */
#include "platform/picture/screen_view.h"

#include <algorithm>

namespace kestrun::platform {

namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr std::uint64_t kFramesPerSecond = 60;
constexpr std::uint64_t kCursorFrames = 8;
constexpr std::uint64_t kTextFrames = 16;
constexpr TextCells kCells = TextCells::Vga9x16;

// Rounded up, so that phaseAt at this time already counts the frame: frame 8 is due at 133,333,334
// ns, while one nanosecond earlier still counts as frame 7.
std::uint64_t frameTime(std::uint64_t epoch, std::uint64_t frame) {
  return epoch + (frame * kSecond + kFramesPerSecond - 1) / kFramesPerSecond;
}

}  // namespace

ScreenView::ScreenView(std::uint64_t epoch)
    : epoch_(epoch), picture_(drawScreen(Screen{}, kCells)) {}

// `now` must not lie before the epoch, as the unsigned difference would wrap. In frame 20 the text
// is hidden (20 / 16 = 1, odd) and the cursor shows (20 / 8 = 2, even).
BlinkPhase ScreenView::phaseAt(std::uint64_t now) const {
  const std::uint64_t frame = (now - epoch_) * kFramesPerSecond / kSecond;
  return BlinkPhase{(frame / kTextFrames) % 2 == 0, (frame / kCursorFrames) % 2 == 0};
}

void ScreenView::redrawCells(int row, int first, int last) {
  drawCells(shown_, kCells, phase_, row, first, last, picture_);
  changed_.push_back(cellsRect(shown_, kCells, row, first, last));
}

void ScreenView::takeBlinkPhase(std::uint64_t now) {
  const BlinkPhase phase = phaseAt(now);
  const bool textTurned = phase.text != phase_.text;
  const bool cursorTurned = phase.cursor != phase_.cursor;
  // Stored before the early return, so that a later drawing uses the current phase.
  phase_ = phase;
  if (!presented_ || shown_.graphics()) return;
  if (textTurned && anyBlinking_) {
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        if (!(shown_.cell(row, column).attr & 0x80)) continue;
        // Neighbouring blinking cells are joined into one run, and so into one changed area.
        int last = column;
        while (last < Screen::kColumns && (shown_.cell(row, last + 1).attr & 0x80)) ++last;
        redrawCells(row, column, last);
        column = last;
      }
    }
  }
  if (cursorTurned && cursorShown_) redrawCells(cursorRow_, cursorColumn_, cursorColumn_);
}

std::optional<std::uint64_t> ScreenView::nextBlinkTurn(std::uint64_t now) const {
  if (!presented_) return std::nullopt;
  const bool cursorBlinks = !shown_.graphics() && shown_.cursor.visible;
  if (!cursorBlinks && !anyBlinking_) return std::nullopt;
  // The text period is a multiple of the cursor's, so waking for the cursor also meets each turn
  // of the text.
  const std::uint64_t period = cursorBlinks ? kCursorFrames : kTextFrames;
  const std::uint64_t frame = (now - epoch_) * kFramesPerSecond / kSecond;
  // The next multiple of the period after the current frame: from frame 20 with period 8, frame
  // 24.
  return frameTime(epoch_, (frame / period + 1) * period);
}

bool ScreenView::present(const Screen& screen, const ScreenChanges& changes, std::uint64_t now) {
  takeBlinkPhase(now);
  // Compared before applyChanges brings the copy up to the new screen.
  const bool newMode = !presented_ || shown_.mode != screen.mode;
  applyChanges(shown_, screen, changes);
  presented_ = true;
  anyBlinking_ = anyBlinkingCell(shown_);
  if (newMode) {
    picture_ = drawScreen(shown_, kCells, phase_);
    // Areas still waiting refer to the picture just replaced, possibly of another size.
    changed_.clear();
  } else {
    for (int row = 1; row <= Screen::kRows; ++row) {
      const ScreenChanges::Span span = changes.rows[static_cast<std::size_t>(row - 1)];
      if (!span.empty()) redrawCells(row, span.first, span.last);
    }
  }
  if (changes.cursor || newMode) {
    // The cell the cursor left, and the one it stands on now.
    if (cursorShown_ && !newMode) redrawCells(cursorRow_, cursorColumn_, cursorColumn_);
    cursorShown_ = shown_.cursor.visible;
    cursorCell(shown_, cursorRow_, cursorColumn_);
    if (cursorShown_ && !newMode) redrawCells(cursorRow_, cursorColumn_, cursorColumn_);
  }
  return newMode;
}

std::vector<PictureRect> ScreenView::takeChangedAreas() {
  std::vector<PictureRect> taken;
  taken.swap(changed_);
  return taken;
}

}  // namespace kestrun::platform
