#pragma once

// The screen as a pixel display shows it: a copy of the screen kept by its changes, its
// picture (720x400 text in 9x16 cells, 640x350 graphics), and the blink timers of a 60 Hz
// monitor: the blink attribute turns every 16 frames (about 1.9 Hz), the text cursor every 8
// (about 3.75 Hz). It tells which picture pixels changed since they were last taken, so that
// a display redraws only those, and when the next blink turn is due, so that a display with
// nothing blinking sleeps until an event.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/picture/screen_picture.h"
#include "platform/screen.h"

namespace kestrun::platform {

class ScreenView {
 public:
  // `epoch`: the time (ns, any monotonic clock) at which the blink timers start.
  explicit ScreenView(std::uint64_t epoch);

  // Takes a presentation. True when the picture changed its size (a new mode, or the first
  // presentation): then all of it is new and takeChangedAreas() is empty.
  bool present(const Screen& screen, const ScreenChanges& changes, std::uint64_t now);
  // Redraws what blinks when its phase has turned by `now`.
  void takeBlinkPhase(std::uint64_t now);
  // The next time a blink turns that shows (the cursor on the text screen, blinking cells);
  // nullopt when nothing blinks.
  std::optional<std::uint64_t> nextBlinkTurn(std::uint64_t now) const;

  bool presented() const { return presented_; }
  const Picture& picture() const { return picture_; }
  const Screen& shown() const { return shown_; }
  // The picture pixels redrawn since the last call, in the order they were redrawn.
  std::vector<PictureRect> takeChangedAreas();

 private:
  BlinkPhase phaseAt(std::uint64_t now) const;
  void redrawCells(int row, int first, int last);

  std::uint64_t epoch_;
  Screen shown_;
  bool presented_ = false;
  bool anyBlinking_ = false;
  bool cursorShown_ = false;  // where the cursor was last drawn
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  BlinkPhase phase_;
  Picture picture_;
  std::vector<PictureRect> changed_;
};

}  // namespace kestrun::platform
