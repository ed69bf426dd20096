#pragma once

// The console: the text screen (and later the graphics screen) as a screen model, the text
// output rules with their wrap and scroll, and the keyboard entry.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/platform.h"
#include "platform/screen.h"

namespace kestrun {

enum class EntryTarget { Number, Text };

// The drawing state of the graphics screen: the clip rectangle (inclusive pixel bounds) and
// the last point referred to. Every change to the graphics screen resets it.
struct DrawingState {
  int clipLeft = 0;
  int clipRight = 639;
  int clipTop = 0;
  int clipBottom = 349;
  int lastX = 320;
  int lastY = 175;
};
using EntryValue = std::variant<float, std::string>;

class Console {
 public:
  Console(platform::Display& display, platform::Keyboard& keyboard);

  // Arguments out of range end the program with "Illegal function call".
  void setMode(std::optional<int> mode);
  void setColors(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                 std::optional<int> border = std::nullopt);
  void moveCursor(std::optional<int> row, std::optional<int> column);
  void clear();
  void printText(std::string_view text, bool withLineEnd);
  void lineEnd();
  void writeRaw(std::string_view text);

  // Plain character output of the system console (the error report, "*Break*"): CR goes to
  // column 1, LF to the next row, BEL beeps, everything else is written as a glyph.
  void writeSystem(std::string_view text);

  // One keyboard entry; returns only a valid value. Ctrl-C / Ctrl-Break throw BreakEnd,
  // exhausted redirected input raises "Input past end of file".
  EntryValue readEntry(std::string_view prompt, bool questionMark, bool keepOnLine,
                       EntryTarget target);
  float readNumber(std::string_view prompt, bool questionMark);
  std::string readText(std::string_view prompt, bool questionMark);

  // Shows the screen model on the display.
  void present();
  void beep();

  const platform::Screen& screen() const { return screen_; }
  platform::Screen& screen() { return screen_; }
  DrawingState& drawing() { return drawing_; }

 private:
  platform::Display& display_;
  platform::Keyboard& keyboard_;
  platform::Screen screen_;
  DrawingState drawing_;
};

}  // namespace kestrun
