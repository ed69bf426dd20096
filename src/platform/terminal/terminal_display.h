#pragma once

// Shows the screen model on a terminal. At each presentation it maps the cells the Console
// changed to what the terminal can show (shown_cell.h) and hands those that differ from what
// the terminal shows to its encoder (terminal_encoder.h). The bytes wait in the display until
// flush(): the platform flushes before every wait for a key or for time, and discards what is
// left when the program ends into a terminal that is then given back (the alternate screen
// left, or the screen cleared), where no one would see it.

#include <functional>
#include <string>
#include <string_view>

#include "platform/picture/shown_cell.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/terminal/terminal_encoder.h"

namespace kestrun::platform {

// What the terminal's set-up sequence (sent before the display starts, and again on every
// resume) leaves.
struct TerminalSetUp {
  bool blank = false;  // an alternate screen was entered, and it clears
  bool cursorHidden = false;
};

class TerminalDisplay : public Display {
 public:
  using Writer = std::function<void(std::string_view)>;

  TerminalDisplay(TerminalCapabilities capabilities, Writer writer,
                  TerminalSetUp setUp = TerminalSetUp{}, CharacterSet charset = {});

  void present(const Screen& screen, const ScreenChanges& changes) override;
  void beep() override;

  // Writes the bytes of the presentations so far.
  void flush();
  // Forgets them.
  void discard() { pending_.clear(); }
  // As far as the bytes written so far go: the cursor is shown; a cursor shape was set.
  bool cursorShown() const { return cursorShown_; }
  bool cursorShapeSet() const { return cursorShapeSet_; }
  bool cursorColorSet() const { return cursorColorSet_; }

  // The window has this size now: what it shows is not known any more, and the screen is
  // drawn again in full (at once, unless `draw` is false).
  void resize(int rows, int columns, bool draw = true);
  // The terminal was set up again (after a suspend): everything is drawn again.
  void redrawAll();

 private:
  bool tooSmall() const;
  void drawNotice();
  void draw(const ScreenChanges* changes);

  TerminalEncoder encoder_;
  Repertoire repertoire_;  // what the terminal's character set shows
  Writer writer_;
  TerminalSetUp setUp_;
  const Screen* screen_ = nullptr;  // the Console's, which lives for the whole run
  std::string pending_;

  int rows_ = Screen::kRows;
  int columns_ = Screen::kColumns;
  bool everything_ = true;  // the next drawing maps every cell
  bool noticeShown_ = false;
  bool cursorShown_ = false;
  bool cursorShapeSet_ = false;
  bool cursorColorSet_ = false;
};

}  // namespace kestrun::platform
