#include "platform/linux/terminal_display.h"

#include <algorithm>

#include "platform/cp437.h"

namespace kestrun::platform {

namespace {

constexpr int kMinimumRows = 24;

int distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The ANSI colour number (0..7) of the PC colours 0..7, which list blue before red.
constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string rgbParameters(int which, Rgb c) {
  return std::to_string(which) + ";2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" +
         std::to_string(c.b);
}

}  // namespace

ShownCell paintCell(const Screen& screen, int row, int column) {
  const Cell& cell = screen.cell(row, column);
  ShownCell shown;
  shown.ch = cell.ch == 255 ? U' ' : kCp437[cell.ch];
  if (screen.mode == 9) {
    shown.foreground = egaColor(screen.palette[cell.attr & 15] & 63);
    shown.background = egaColor(screen.palette[0] & 63);
  } else {
    shown.foreground = textColor(cell.attr & 15);
    shown.background = textColor((cell.attr >> 4) & 7);
    shown.blink = (cell.attr & 0x80) != 0;
  }
  return shown;
}

int nearest256(Rgb color) {
  static constexpr std::array<int, 6> kLevels{0, 95, 135, 175, 215, 255};
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      if (std::abs(kLevels[i] - v) < std::abs(kLevels[best] - v)) best = i;
    }
    return best;
  };
  const int r = level(color.r), g = level(color.g), b = level(color.b);
  const Rgb cube{static_cast<std::uint8_t>(kLevels[r]), static_cast<std::uint8_t>(kLevels[g]),
                 static_cast<std::uint8_t>(kLevels[b])};
  const int average = (color.r + color.g + color.b) / 3;
  const int step = std::clamp((average - 8 + 5) / 10, 0, 23);
  const auto grey = static_cast<std::uint8_t>(8 + 10 * step);
  if (distance(color, Rgb{grey, grey, grey}) < distance(color, cube)) return 232 + step;
  return 16 + 36 * r + 6 * g + b;
}

int nearest16(Rgb color) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(color, textColor(i)) < distance(color, textColor(best))) best = i;
  }
  return best;
}

// The SGR parameters of a foreground or background colour at the terminal's depth.
std::string colorParameters(Rgb color, ColorDepth depth, bool background) {
  switch (depth) {
    case ColorDepth::TrueColor: return rgbParameters(background ? 48 : 38, color);
    case ColorDepth::Palette256:
      return (background ? "48;5;" : "38;5;") + std::to_string(nearest256(color));
    case ColorDepth::Sixteen: {
      const int pc = nearest16(color);
      const int base = background ? (pc < 8 ? 40 : 100) : (pc < 8 ? 30 : 90);
      return std::to_string(base + kAnsiOfPc[pc & 7]);
    }
  }
  return {};
}

TerminalDisplay::TerminalDisplay(TerminalStrings strings, ColorDepth depth, Writer writer)
    : strings_(std::move(strings)), depth_(depth), writer_(std::move(writer)) {}

void TerminalDisplay::present(const Screen& screen) {
  last_ = screen;
  havePresented_ = true;
  draw();
}

void TerminalDisplay::beep() { writer_(strings_.bellSequence); }

void TerminalDisplay::resize(int rows, int columns, bool drawNow) {
  rows_ = rows;
  columns_ = columns;
  fullRedraw_ = true;
  noticeShown_ = false;
  if (drawNow && havePresented_) draw();
}

void TerminalDisplay::redrawAll() {
  fullRedraw_ = true;
  noticeShown_ = false;
  cursorShown_ = false;  // the set-up sequence hides it
  cursorShape_ = -1;
  if (havePresented_) draw();
}

void TerminalDisplay::drawNotice(std::string& out) {
  static constexpr std::array<std::string_view, 3> kLines{
      "KESTRUN needs a window", "of at least 80 columns", "and 24 rows."};
  out += "\x1b[0m";
  out += strings_.clear;
  out += strings_.hideCursor;
  cursorShown_ = false;
  for (int i = 0; i < static_cast<int>(kLines.size()) && i < rows_; ++i) {
    out += "\x1b[" + std::to_string(i + 1) + "H";
    out += kLines[i].substr(0, static_cast<std::size_t>(std::max(columns_, 0)));
  }
  noticeShown_ = true;
  renditionKnown_ = false;
  atRow_ = 0;
}

void TerminalDisplay::draw() {
  std::string out;
  if (columns_ < Screen::kColumns || rows_ < kMinimumRows) {
    if (!noticeShown_) drawNotice(out);
    fullRedraw_ = true;  // everything again once the window is large enough
    writer_(out);
    return;
  }
  if (fullRedraw_) {
    out += strings_.hideCursor;
    cursorShown_ = false;
    out += "\x1b[0m";
    out += strings_.clear;
    valid_.fill(false);
    renditionKnown_ = false;
    atRow_ = 0;
    fullRedraw_ = false;
  }

  const int rowsShown = std::min(rows_, Screen::kRows);
  for (int row = 1; row <= rowsShown; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const ShownCell cell = painter_(last_, row, column);
      const std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + column - 1);
      if (valid_[index] && shown_[index] == cell) continue;
      moveTo(out, row, column);
      setRendition(out, cell);
      putGlyph(out, row, column, cell);
      shown_[index] = cell;
      valid_[index] = true;
    }
  }

  const bool visible = last_.cursorVisible && last_.cursorRow >= 1 && last_.cursorRow <= rowsShown;
  if (visible) {
    moveTo(out, last_.cursorRow, std::clamp(last_.cursorColumn, 1, Screen::kColumns));
    if (!cursorShown_) {
      out += strings_.showCursor;
      cursorShown_ = true;
      cursorShape_ = -1;  // showing may put the terminal's own shape back
    }
    const int shape = last_.insertCursor ? 1 : 0;
    if (shape != cursorShape_) {
      out += shape == 1 ? strings_.blockCursor : strings_.underlineCursor;
      cursorShape_ = shape;
    }
  } else if (cursorShown_) {
    out += strings_.hideCursor;
    cursorShown_ = false;
  }
  if (!out.empty()) writer_(out);
}

void TerminalDisplay::moveTo(std::string& out, int row, int column) {
  if (atRow_ == row && atColumn_ == column) return;
  // A short gap on the same row is crossed by writing its cells again, if they are in the
  // colours already selected: cheaper than a cursor address.
  if (atRow_ == row && column > atColumn_ && column - atColumn_ <= 4 && renditionKnown_) {
    bool same = true;
    for (int c = atColumn_; c < column && same; ++c) {
      const std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + c - 1);
      const ShownCell& s = shown_[index];
      same = valid_[index] && s.foreground == rendition_.foreground &&
             s.background == rendition_.background && s.blink == rendition_.blink;
    }
    if (same) {
      for (int c = atColumn_; c < column; ++c) {
        putGlyph(out, row, c, shown_[static_cast<std::size_t>((row - 1) * Screen::kColumns + c - 1)]);
      }
      return;
    }
  }
  out += "\x1b[";
  out += std::to_string(row);
  if (column != 1) {
    out += ';';
    out += std::to_string(column);
  }
  out += 'H';
  atRow_ = row;
  atColumn_ = column;
}

void TerminalDisplay::setRendition(std::string& out, const ShownCell& cell) {
  std::string parameters;
  auto add = [&parameters](const std::string& p) {
    if (!parameters.empty()) parameters += ';';
    parameters += p;
  };
  if (!renditionKnown_) {
    add("0");
    if (cell.blink) add("5");
    add(colorParameters(cell.foreground, depth_, false));
    add(colorParameters(cell.background, depth_, true));
  } else {
    if (cell.blink != rendition_.blink) add(cell.blink ? "5" : "25");
    if (cell.foreground != rendition_.foreground) {
      add(colorParameters(cell.foreground, depth_, false));
    }
    if (cell.background != rendition_.background) {
      add(colorParameters(cell.background, depth_, true));
    }
  }
  if (!parameters.empty()) out += "\x1b[" + parameters + "m";
  rendition_ = cell;
  renditionKnown_ = true;
}

void TerminalDisplay::putGlyph(std::string& out, int row, int column, const ShownCell& cell) {
  appendUtf8(out, cell.ch);
  if (column >= columns_) {
    atRow_ = 0;  // the terminal's own wrap state at the last column is not to be relied on
  } else {
    atRow_ = row;
    atColumn_ = column + 1;
  }
}

}  // namespace kestrun::platform
