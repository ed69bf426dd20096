#pragma once

// The console: the program's one screen (the text screen and the graphics screen) as a
// screen model, with its modes, colours, cursor and text output rules (console.cpp), and the
// keyboard entry that writes its prompt and echo through them (keyboard_entry.cpp).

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
using EntryValue = std::variant<float, std::string>;

class Console {
 public:
  Console(platform::Display& display, platform::Keyboard& keyboard);

  // Output. Arguments out of range end the program with "Illegal function call".
  void setMode(std::optional<int> mode);
  void setMode(platform::ScreenMode mode) { setMode(static_cast<int>(mode)); }
  void setColors(std::optional<int> foreground, std::optional<int> background = std::nullopt,
                 std::optional<int> border = std::nullopt);
  void moveCursor(std::optional<int> row, std::optional<int> column);
  void clear();
  // Writes the text, first moving to the next row when it does not fit on what is left of
  // this one (unless the cursor is in column 1); a line end follows when asked for.
  void printText(std::string_view text, bool withLineEnd);
  // To column 1 of the next row; from the bottom row of the text window, the window scrolls.
  void lineEnd();
  // Writes the text at the cursor as it comes, wrapping at column 80.
  void writeRaw(std::string_view text);

  // Plain character output of the system console (the error report, "*Break*"): CR goes to
  // column 1, LF to the next row, BEL beeps, everything else is written as a glyph.
  void writeSystem(std::string_view text);

  // Fills the pixel rectangle left..right, top..bottom (inside the screen, both ends
  // included) of the graphics screen with one attribute.
  void fillPixels(int left, int top, int right, int bottom, std::uint8_t attribute);

  // Shows the screen model on the display, handing it what changed since the last time.
  void present();
  void beep();

  const platform::Screen& screen() const { return screen_; }

  // Keyboard entry. One entry: the prompt (and "? " when asked for), the line edited with the
  // PC keys, a line end, and the value; an entry that does not read as the target is
  // answered with "Redo from start" and asked again, so only a valid value is returned.
  // Ctrl-C / Ctrl-Break throw BreakEnd; exhausted redirected input raises "Input past end of
  // file".
  EntryValue readEntry(std::string_view prompt, bool questionMark, EntryTarget target);
  float readNumber(std::string_view prompt, bool questionMark);
  std::string readText(std::string_view prompt, bool questionMark);

 private:
  // The entry echoes into the screen memory and scrolls the text window under a long entry.
  friend class KeyboardEntry;

  static constexpr int kWindowTop = 1;
  static constexpr int kWindowBottom = 24;
  static constexpr int kLastRow = 25;
  static constexpr int kColumns = 80;
  static constexpr int kPendingColumn = 81;

  void enterMode(platform::ScreenMode mode);
  // The three places where the text screen and the graphics screen differ.
  void writeCell(int row, int column, std::uint8_t byte);
  void scrollWindow();
  void clearScreen();

  void putGlyph(std::uint8_t byte);
  void writeCharacter(std::uint8_t byte);

  platform::Display& display_;
  platform::Keyboard& keyboard_;
  platform::Screen screen_;
  // Everything written since the last presentation; every write below records itself here.
  platform::ScreenChanges changes_;
  platform::CursorState presentedCursor_;

  // Text screen: the colours as given and the colour byte made of them. Graphics screen:
  // foreground_ is the attribute of text pixels, background_ the EGA colour of attribute 0.
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 7;
  std::uint8_t fillAttribute_ = 7;
};

}  // namespace kestrun
