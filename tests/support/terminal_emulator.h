#pragma once

// A small terminal of the tests' own: it applies the bytes a program writes to a grid of cells
// the way an xterm-compatible terminal does, with only the behaviour its options declare
// (auto-wrap, deferred wrap, erasing in the background colour), so that bytes relying on
// something the terminal does not declare show up as wrong cells. It knows the sequences of
// the terminfo entries the program meets (xterm, tmux, linux) and ncurses' usual output;
// anything else is listed in `unknown`.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_encoder.h"

namespace kestrun::testing {

class TerminalEmulator {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    bool autoWrap = true;
    bool wrapDeferred = true;
    bool backgroundErase = true;
    platform::ColorDepth depth = platform::ColorDepth::TrueColor;
    // Bytes are UTF-8; otherwise each byte is one character, 128 to 255 those of Latin-1
    // unless `highByte` says which.
    bool utf8 = true;
    std::function<char32_t(unsigned char)> highByte;
  };

  struct Cell {
    char32_t ch = U' ';
    platform::TermColor fg = platform::kTerminalDefault;
    platform::TermColor bg = platform::kTerminalDefault;
    bool blink = false;
  };

  explicit TerminalEmulator(Options options)
      : options_(options),
        grid_(static_cast<std::size_t>(options.rows * options.columns)),
        bottom_(options.rows - 1) {}

  void feed(std::string_view bytes) {
    for (const char c : bytes) step(static_cast<unsigned char>(c));
  }

  // The cell as it looks: colours in the encoder's form, a blank's foreground and a full
  // block's background left out.
  platform::TermCell shown(int row, int column) const {
    const Cell& c = at(row - 1, column - 1);
    const platform::TermColor fg = converted(c.fg), bg = converted(c.bg);
    if (c.ch == U' ' || c.ch == U'\u00A0' || fg == bg) return {U' ', 0, bg, false};
    if (c.ch == U'\u2588' && !c.blink) return {U' ', 0, fg, false};
    return {c.ch, fg, bg, c.blink};
  }
  const Cell& raw(int row, int column) const { return at(row - 1, column - 1); }

  int cursorRow() const { return row_ + 1; }
  int cursorColumn() const { return column_ + 1; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorShape() const { return cursorShape_; }  // the DECSCUSR number last set
  bool alternateScreen() const { return alternate_; }
  int bells() const { return bells_; }
  // The cursor colour last set with OSC 12 ("" when none was set, or after OSC 112 put back
  // the terminal's own).
  const std::string& cursorColor() const { return cursorColor_; }
  // Characters written in the DEC line-drawing set (through ESC ( 0, or SO with ESC ) 0).
  int lineDrawn() const { return lineDrawn_; }
  int scrolls() const { return scrolls_; }
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  Cell& at(int row, int column) {
    return grid_[static_cast<std::size_t>(row * options_.columns + column)];
  }
  const Cell& at(int row, int column) const {
    return grid_[static_cast<std::size_t>(row * options_.columns + column)];
  }

  Cell erased() const {
    Cell c;
    if (options_.backgroundErase) c.bg = pen_.bg;
    return c;
  }

  void step(unsigned char c) {
    switch (state_) {
      case State::Ground:
        ground(c);
        return;
      case State::Escape:
        escape(c);
        return;
      case State::Csi:
        if (c >= 0x40 && c <= 0x7e) {
          state_ = State::Ground;
          csi(static_cast<char>(c));
        } else {
          sequence_ += static_cast<char>(c);
        }
        return;
      case State::Charset:
        state_ = State::Ground;
        charsets_[charsetSlot_] = c == '0';
        return;
      case State::String:
        // An OSC or DCS string, up to BEL or ESC backslash: nothing shown but the cursor
        // colour.
        if (c == 0x07 || (stringEscape_ && c == '\\')) {
          state_ = State::Ground;
          if (!string_.empty() && string_.back() == '\x1b') string_.pop_back();
          if (string_.starts_with("]12;")) cursorColor_ = string_.substr(4);
          if (string_ == "]112") cursorColor_.clear();
          return;
        }
        stringEscape_ = c == 0x1b;
        string_ += static_cast<char>(c);
        return;
    }
  }

  void ground(unsigned char c) {
    if (!options_.utf8 && c >= 0x80) {
      print(options_.highByte ? options_.highByte(c) : c);
      return;
    }
    if (utf8Left_ > 0) {
      if ((c & 0xC0) == 0x80) {
        codePoint_ = codePoint_ << 6 | (c & 0x3F);
        if (--utf8Left_ == 0) print(codePoint_);
        return;
      }
      utf8Left_ = 0;
    }
    if (c >= 0xC0) {
      utf8Left_ = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
      codePoint_ = c & (c >= 0xF0 ? 0x07 : c >= 0xE0 ? 0x0F : 0x1F);
      return;
    }
    switch (c) {
      case 0x1b:
        state_ = State::Escape;
        sequence_.clear();
        return;
      case '\r':
        column_ = 0;
        pending_ = false;
        return;
      case '\n':
        lineFeed();
        return;
      case '\b':
        if (column_ > 0) --column_;
        pending_ = false;
        return;
      case '\a':
        ++bells_;
        return;
      case '\t':
        column_ = std::min(options_.columns - 1, (column_ / 8 + 1) * 8);
        pending_ = false;
        return;
      case 0x0e:
      case 0x0f:
        shifted_ = c == 0x0e;  // shift out and in: the G1 character set, or G0 again
        return;
      default:
        if (c >= 0x20) print(c);
        else unknown_.push_back("control " + std::to_string(c));
    }
  }

  void escape(unsigned char c) {
    switch (c) {
      case '[':
        state_ = State::Csi;
        sequence_.clear();
        return;
      case '(':
      case ')':
        state_ = State::Charset;
        charsetSlot_ = c == ')' ? 1 : 0;
        return;
      case ']':
      case 'P':
      case '_':
      case '^':
        state_ = State::String;
        stringEscape_ = false;
        string_ = static_cast<char>(c);
        return;
      case '\\':
        state_ = State::Ground;
        return;
      case '=':
      case '>':
        state_ = State::Ground;
        return;  // keypad modes
      case '7':
        saved_ = {row_, column_};
        state_ = State::Ground;
        return;
      case '8':
        row_ = saved_.first, column_ = saved_.second, pending_ = false;
        state_ = State::Ground;
        return;
      case 'M':
        state_ = State::Ground;
        reverseIndex();
        return;
      case 'E':
        state_ = State::Ground;
        column_ = 0;
        lineFeed();
        return;
      default:
        state_ = State::Ground;
        unknown_.push_back(std::string("ESC ") + static_cast<char>(c));
    }
  }

  void print(char32_t ch) {
    // VT100 line drawing: the DEC special graphics set in place of ` and a to ~.
    static constexpr std::u32string_view kLineDrawing =
        U"\u25C6\u2592\u2409\u240C\u240D\u240A\u00B0\u00B1\u2424\u240B\u2518\u2510"
        U"\u250C\u2514\u253C\u23BA\u23BB\u2500\u23BC\u23BD\u251C\u2524\u2534\u252C"
        U"\u2502\u2264\u2265\u03C0\u2260\u00A3\u00B7";
    if (charsets_[shifted_ ? 1 : 0] && ch >= 0x60 && ch <= 0x7e) {
      ch = kLineDrawing[ch - 0x60];
      ++lineDrawn_;
    }
    if (pending_) {
      pending_ = false;
      column_ = 0;
      lineFeed();
    }
    Cell& cell = at(row_, column_);
    cell = Cell{ch, pen_.fg, pen_.bg, pen_.blink};
    last_ = ch;
    if (column_ == options_.columns - 1) {
      if (!options_.autoWrap) return;
      if (options_.wrapDeferred) {
        pending_ = true;
      } else {
        column_ = 0;
        lineFeed();
      }
      return;
    }
    ++column_;
  }

  void scrollUp() {
    ++scrolls_;
    for (int r = top_; r < bottom_; ++r) {
      for (int c = 0; c < options_.columns; ++c) at(r, c) = at(r + 1, c);
    }
    for (int c = 0; c < options_.columns; ++c) at(bottom_, c) = erased();
  }

  void lineFeed() {
    pending_ = false;
    if (row_ == bottom_) scrollUp();
    else if (row_ < options_.rows - 1) ++row_;
  }

  void reverseIndex() {
    pending_ = false;
    if (row_ == top_) {
      ++scrolls_;
      for (int r = bottom_; r > top_; --r) {
        for (int c = 0; c < options_.columns; ++c) at(r, c) = at(r - 1, c);
      }
      for (int c = 0; c < options_.columns; ++c) at(top_, c) = erased();
    } else if (row_ > 0) {
      --row_;
    }
  }

  std::vector<int> parameters(std::string_view text) const {
    std::vector<int> values;
    int value = -1;
    for (const char c : text) {
      if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
      } else if (c == ';' || c == ':') {
        values.push_back(value);
        value = -1;
      }
    }
    values.push_back(value);
    return values;
  }

  void eraseCells(int row, int from, int to) {
    for (int c = std::max(from, 0); c <= std::min(to, options_.columns - 1); ++c)
      at(row, c) = erased();
  }

  void csi(char final) {
    std::string_view body = sequence_;
    char prefix = 0;
    if (!body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '=')) {
      prefix = body[0];
      body.remove_prefix(1);
    }
    std::string intermediate;
    while (!body.empty() && body.back() >= 0x20 && body.back() <= 0x2f) {
      intermediate.insert(intermediate.begin(), body.back());
      body.remove_suffix(1);
    }
    const std::vector<int> p = parameters(body);
    auto arg = [&p](std::size_t i, int fallback) {
      return i < p.size() && p[i] > 0 ? p[i] : fallback;
    };
    if (intermediate == " " && final == 'q') {
      cursorShape_ = arg(0, 0);
      return;
    }
    if (prefix == '?') {
      if (final == 'h' || final == 'l') {
        const bool on = final == 'h';
        for (const int mode : p) {
          if (mode == 25) cursorVisible_ = on;
          else if (mode == 7) options_.autoWrap = on;
          else if (mode == 1049) switchScreen(on);
        }
        return;
      }
      if (final == 'c') return;  // the Linux console's cursor size
      unknown_.push_back("CSI ?" + sequence_ + final);
      return;
    }
    if (prefix == '>') return;  // key reporting modes
    switch (final) {
      case 'H':
      case 'f':
        row_ = std::clamp(arg(0, 1), 1, options_.rows) - 1;
        column_ = std::clamp(arg(1, 1), 1, options_.columns) - 1;
        pending_ = false;
        return;
      case 'A':
        row_ = std::max(row_ - arg(0, 1), 0);
        pending_ = false;
        return;
      case 'B':
        row_ = std::min(row_ + arg(0, 1), options_.rows - 1);
        pending_ = false;
        return;
      case 'C':
        column_ = std::min(column_ + arg(0, 1), options_.columns - 1);
        pending_ = false;
        return;
      case 'D':
        column_ = std::max(column_ - arg(0, 1), 0);
        pending_ = false;
        return;
      case 'G':
        column_ = std::clamp(arg(0, 1), 1, options_.columns) - 1;
        pending_ = false;
        return;
      case 'd':
        row_ = std::clamp(arg(0, 1), 1, options_.rows) - 1;
        pending_ = false;
        return;
      case 'K': {
        const int mode = std::max(p[0], 0);
        if (mode == 0) eraseCells(row_, column_, options_.columns - 1);
        else if (mode == 1) eraseCells(row_, 0, column_);
        else eraseCells(row_, 0, options_.columns - 1);
        return;
      }
      case 'J': {
        const int mode = std::max(p[0], 0);
        if (mode == 0) {
          eraseCells(row_, column_, options_.columns - 1);
          for (int r = row_ + 1; r < options_.rows; ++r) eraseCells(r, 0, options_.columns - 1);
        } else if (mode == 2 || mode == 3) {
          for (int r = 0; r < options_.rows; ++r) eraseCells(r, 0, options_.columns - 1);
        } else {
          for (int r = 0; r < row_; ++r) eraseCells(r, 0, options_.columns - 1);
          eraseCells(row_, 0, column_);
        }
        return;
      }
      case 'X':
        eraseCells(row_, column_, column_ + arg(0, 1) - 1);
        return;
      case 'b':
        for (int n = arg(0, 1); n > 0; --n) print(last_);
        return;
      case '@': {
        const int n = arg(0, 1);
        for (int c = options_.columns - 1; c >= column_; --c) {
          at(row_, c) = c - n >= column_ ? at(row_, c - n) : erased();
        }
        return;
      }
      case 'P': {
        const int n = arg(0, 1);
        for (int c = column_; c < options_.columns; ++c) {
          at(row_, c) = c + n < options_.columns ? at(row_, c + n) : erased();
        }
        return;
      }
      case 'r':
        top_ = arg(0, 1) - 1;
        bottom_ = arg(1, options_.rows) - 1;
        row_ = column_ = 0;
        return;
      case 'm':
        sgr(p);
        return;
      case 'h':
      case 'l':
        if (arg(0, 0) == 4 || arg(0, 0) == 34) return;  // insert mode off, cursor visibility
        break;
      case 't':
      case 'n':
        return;  // window reports
      default:
        break;
    }
    unknown_.push_back("CSI " + sequence_ + final);
  }

  // Colours are kept as set: an index of the terminal's table (30-37, 90-97, 38;5;n) or 24 bits.
  static constexpr platform::TermColor kIndexed = 0x02000000;
  static constexpr platform::TermColor kRgb = 0x01000000;

  // A colour as the encoder names it at the terminal's depth; a form the depth does not use
  // stays marked, so that it compares unequal.
  platform::TermColor converted(platform::TermColor c) const {
    static constexpr std::array<int, 8> kPcOfAnsi{0, 4, 2, 6, 1, 5, 3, 7};
    if (c == platform::kTerminalDefault) return c;
    const bool indexed = (c & kIndexed) != 0;
    const platform::TermColor value = c & 0xFFFFFF;
    switch (options_.depth) {
      case platform::ColorDepth::TrueColor:
        return indexed ? c : value;
      case platform::ColorDepth::Palette256:
        return indexed ? value : c;
      case platform::ColorDepth::Sixteen:
        if (!indexed || value >= 16) return c;
        return static_cast<platform::TermColor>(kPcOfAnsi[value & 7] + (value & 8));
    }
    return c;
  }

  void sgr(const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int v = std::max(p[i], 0);
      auto extended = [&](platform::TermColor& into) {
        if (i + 1 < p.size() && p[i + 1] == 5 && i + 2 < p.size()) {
          into = kIndexed | static_cast<platform::TermColor>(p[i + 2]);
          i += 2;
        } else if (i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
          into = kRgb | static_cast<platform::TermColor>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
          i += 4;
        }
      };
      auto indexed = [](int n) { return kIndexed | static_cast<platform::TermColor>(n); };
      if (v == 0) pen_ = Cell{};
      else if (v == 5) pen_.blink = true;
      else if (v == 25) pen_.blink = false;
      else if (v >= 30 && v <= 37) pen_.fg = indexed(v - 30);
      else if (v >= 90 && v <= 97) pen_.fg = indexed(v - 90 + 8);
      else if (v >= 40 && v <= 47) pen_.bg = indexed(v - 40);
      else if (v >= 100 && v <= 107) pen_.bg = indexed(v - 100 + 8);
      else if (v == 38) extended(pen_.fg);
      else if (v == 48) extended(pen_.bg);
      else if (v == 39) pen_.fg = platform::kTerminalDefault;
      else if (v == 49) pen_.bg = platform::kTerminalDefault;
      else if (v == 1 || v == 22 || v == 27 || v == 24 || v == 10 || v == 11)
        continue;  // (10, 11: character sets)
      else unknown_.push_back("SGR " + std::to_string(v));
    }
  }

  void switchScreen(bool on) {
    if (on == alternate_) return;
    alternate_ = on;
    if (on) {
      saved_ = {row_, column_};
      normal_ = grid_;
      std::fill(grid_.begin(), grid_.end(), Cell{});
    } else {
      grid_ = normal_;
      row_ = saved_.first, column_ = saved_.second;
    }
    pending_ = false;
  }

  enum class State { Ground, Escape, Csi, Charset, String };

  Options options_;
  std::vector<Cell> grid_;
  std::vector<Cell> normal_;
  State state_ = State::Ground;
  bool stringEscape_ = false;
  std::string string_;  // the OSC or DCS string so far
  std::string cursorColor_;
  std::array<bool, 2> charsets_{};  // G0 and G1 are the line-drawing set
  int charsetSlot_ = 0;
  bool shifted_ = false;
  int lineDrawn_ = 0;
  std::string sequence_;
  int utf8Left_ = 0;
  char32_t codePoint_ = 0;
  char32_t last_ = U' ';
  Cell pen_;
  int row_ = 0, column_ = 0;
  bool pending_ = false;
  int top_ = 0, bottom_;
  std::pair<int, int> saved_{0, 0};
  bool cursorVisible_ = true;
  int cursorShape_ = 0;
  bool alternate_ = false;
  int bells_ = 0;
  int scrolls_ = 0;
  std::vector<std::string> unknown_;
};

}  // namespace kestrun::testing
