#pragma once

// The console: the text screen (and later the graphics screen) as a screen model, the text
// output rules with their wrap and scroll, and the keyboard entry.

#include <cstddef>
#include <cstdint>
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
  void setMode(platform::ScreenMode mode) { setMode(static_cast<int>(mode)); }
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

  // Fills the pixel rectangle left..right, top..bottom (inside the screen, both ends
  // included) of the graphics screen with one attribute.
  void fillPixels(int left, int top, int right, int bottom, std::uint8_t attribute);

  // Shows the screen model on the display, handing it what changed since the last time.
  void present();
  void beep();

  const platform::Screen& screen() const { return screen_; }
  DrawingState& drawing() { return drawing_; }

 private:
  // Where an entry stands on the screen: the cell of its first character (moved up when the
  // window scrolls under it) and how many of its cells are drawn.
  struct EntryPlace {
    int row = 1;
    int column = 1;
    std::size_t shown = 0;
  };

  void enterMode(platform::ScreenMode mode);
  // The three places where the text screen and the graphics screen differ.
  void writeCell(int row, int column, std::uint8_t byte);
  void scrollWindow();
  void clearScreen();

  void nextRow();
  void putGlyph(std::uint8_t byte);
  void writeCharacter(std::uint8_t byte);
  void writeText(std::string_view text);

  std::string editLine();
  std::optional<platform::Key> waitForKey(bool insertMode);
  int entryRow(const EntryPlace& place, std::size_t index) const;
  int entryColumn(const EntryPlace& place, std::size_t index) const;
  void keepEntryVisible(EntryPlace& place, const std::string& text, std::size_t index);
  void redrawEntry(EntryPlace& place, const std::string& text, std::size_t from);
  void placeEntryCursor(EntryPlace& place, const std::string& text, std::size_t index);

  platform::Display& display_;
  platform::Keyboard& keyboard_;
  platform::Screen screen_;
  // Everything written since the last presentation; every write below records itself here.
  platform::ScreenChanges changes_;
  platform::CursorState presentedCursor_;
  DrawingState drawing_;

  // Text screen: the colours as given and the colour byte made of them. Graphics screen:
  // foreground_ is the attribute of text pixels, background_ the EGA colour of attribute 0.
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 7;
  std::uint8_t fillAttribute_ = 7;
};

}  // namespace kestrun
