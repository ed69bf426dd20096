#pragma once

// Shows the screen model on a terminal: cell by cell, sending only what changed since the
// last presentation, in 24-bit, 256 or 16 colours, with the entry cursor in its two shapes.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "platform/colors.h"
#include "platform/platform.h"
#include "platform/screen.h"

namespace kestrun::platform {

enum class ColorDepth { Sixteen, Palette256, TrueColor };

// What one terminal cell shows.
struct ShownCell {
  char32_t ch = U' ';
  Rgb foreground{0xAA, 0xAA, 0xAA};
  Rgb background{0, 0, 0};
  bool blink = false;
  bool operator==(const ShownCell&) const = default;
};

// Gives what the terminal cell of a screen position shows. The default paints the text
// screen's colour bytes, and on the graphics screen the characters last printed in each cell
// through the palette; a pixel-matching painter can take its place.
using CellPainter = std::function<ShownCell(const Screen&, int row, int column)>;
ShownCell paintCell(const Screen& screen, int row, int column);

// The terminal's strings for what the display does besides cells and colours.
struct TerminalStrings {
  std::string clear = "\x1b[H\x1b[2J";
  std::string hideCursor = "\x1b[?25l";
  std::string showCursor = "\x1b[?25h";
  std::string underlineCursor;  // shape in overwrite mode; empty when the terminal has none
  std::string blockCursor;      // shape in insert mode
  std::string bellSequence = "\a";
};

// The colour parameters of a select-graphic-rendition sequence, e.g. "38;2;170;170;170".
std::string foregroundParameters(Rgb color, ColorDepth depth);
std::string backgroundParameters(Rgb color, ColorDepth depth);
// The nearest entry of the xterm 256-colour table (16..255) and of the 16 PC colours.
int nearest256(Rgb color);
int nearest16(Rgb color);

class TerminalDisplay : public Display {
 public:
  using Writer = std::function<void(std::string_view)>;

  TerminalDisplay(TerminalStrings strings, ColorDepth depth, Writer writer);

  void present(const Screen& screen) override;
  void beep() override;

  // The window has this size now: the screen is drawn again in full (at once, unless `draw`
  // is false).
  void resize(int rows, int columns, bool draw = true);
  // The terminal was set up again (after a suspend): everything is drawn again.
  void redrawAll();
  void setPainter(CellPainter painter) { painter_ = std::move(painter); }

  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  void draw();
  void drawNotice(std::string& out);
  void moveTo(std::string& out, int row, int column);
  void setRendition(std::string& out, const ShownCell& cell);
  void putGlyph(std::string& out, int row, int column, const ShownCell& cell);

  TerminalStrings strings_;
  ColorDepth depth_;
  Writer writer_;
  CellPainter painter_ = paintCell;

  Screen last_;
  bool havePresented_ = false;

  int rows_ = 25;
  int columns_ = 80;
  bool fullRedraw_ = true;
  bool noticeShown_ = false;

  // What the terminal shows now, as far as the display knows it.
  std::array<ShownCell, Screen::kColumns * Screen::kRows> shown_{};
  std::array<bool, Screen::kColumns * Screen::kRows> valid_{};
  bool renditionKnown_ = false;
  ShownCell rendition_{};
  int atRow_ = 0;  // 0: the terminal's cursor position is not known
  int atColumn_ = 0;
  bool cursorShown_ = false;
  int cursorShape_ = -1;  // -1 unknown, 0 underline, 1 block
};

}  // namespace kestrun::platform
