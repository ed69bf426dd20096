#pragma once

// Turns the cells a terminal is to show into bytes for it: a model of what the terminal shows
// (cells, colours set, cursor) and, for each frame, the shortest bytes it finds for the cells
// that differ, using only what the terminal's terminfo entry declares.
//
// Rules:
//  - A cell is compared as the terminal shows it: colours at the terminal's depth, and what no
//    pixel shows left out (a blank's foreground, a full block's background: a full block is a
//    blank in its foreground colour; a glyph in its background colour is a blank). Cells that
//    end as they were cost nothing.
//  - Each row is encoded by a shortest-path search over its columns and the colours set: a
//    cell is written (a blank as a space in the background colour or as a full block in the
//    foreground colour), a run of equal one-byte cells is written once and repeated (rep), a
//    run of blanks is erased (ech) or the rest of the row (el) when the entry erases in the
//    current background (bce), unchanged cells are crossed by a cursor move or by writing
//    them again.
//  - Cursor moves take the shortest of the absolute address, column or row address, relative
//    moves, backspace, carriage return and line feed; the wrap after the last column (am with
//    xenl: deferred) carries a row on into the next when the terminal is exactly 80 wide.
//  - A frame that changes most of the screen is also tried after clearing the screen in its
//    commonest background colour (bce), and the shorter is sent.
//  - Colour changes set only what the next cells show; the cursor is shown, hidden or given
//    its shape and colour only when that changes.
//  - Characters are written in the terminal's character set (character_set.h); the ones it
//    has only in its line-drawing set switch that set on, as a colour change would, and a
//    frame always ends with it off.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture/shown_cell.h"
#include "platform/screen.h"
#include "platform/terminal/character_set.h"
#include "platform/terminal/terminal_colors.h"

namespace kestrun::platform {

// What the terminal's entry declares that the encoder may use. A capability whose string is
// not the usual ANSI form counts as absent.
struct TerminalCapabilities {
  ColorDepth depth = ColorDepth::Sixteen;
  bool autoWrap = false;         // am: writing the last column moves on to the next row
  bool wrapDeferred = false;     // xenl: ... only when the next character is written
  bool wrapKnown = false;        // the entry says; otherwise the cursor is not trusted there
  bool backgroundErase = false;  // bce: erasing fills with the current background colour
  bool eraseCharacters = false;  // ech: \e[nX
  bool repeatCharacter = false;  // rep: the last character n times more, \e[nb
  bool eraseLine = false;        // el: \e[K
  bool columnAddress = false;    // hpa: \e[nG
  bool rowAddress = false;       // vpa: \e[nd
  bool relativeMoves = false;    // cuf, cub, cuu, cud: \e[nC, \e[nD, \e[nA, \e[nB
  bool backspace = false;        // cub1 is a backspace
  bool lineFeed = false;         // cud1 is a line feed (output is not post-processed)
  bool carriageReturn = false;   // cr
  std::string clear = "\x1b[H\x1b[2J";
  std::string hideCursor = "\x1b[?25l";
  std::string showCursor = "\x1b[?25h";
  std::string underlineCursor;  // shape in overwrite mode; empty when the terminal has none
  std::string blockCursor;      // shape in insert mode
  std::string bellSequence = "\a";
  std::string autoWrapOff, autoWrapOn;  // rmam, smam
  // The cursor's colour: the start and the end of the sequence around the colour (OSC 12,
  // "rgb:rr/gg/bb"); empty when the terminal cannot set it.
  std::string cursorColorStart, cursorColorEnd;
};

// One cell as the terminal shows it. A blank is ch ' ' with fg 0, its colour in bg.
struct TermCell {
  char32_t ch = 0;  // 0: not known
  TermColor fg = 0;
  TermColor bg = 0;
  bool blink = false;
  bool blank() const { return ch == U' '; }
  bool operator==(const TermCell&) const = default;
};

class TerminalEncoder {
 public:
  explicit TerminalEncoder(TerminalCapabilities capabilities, CharacterSet charset = {});

  const TerminalCapabilities& capabilities() const { return caps_; }
  const CharacterSet& charset() const { return charset_; }

  // Nothing is known of what the terminal shows, where its cursor is or how its colours are
  // set. `rows` and `columns` are its size; rows 1..min(rows, 25) and columns 1..80 are
  // drawn. `blank`: its screen is known to be blank (the alternate screen was just entered,
  // clearing it); otherwise a terminal larger than 80x25 is cleared first, so that nothing
  // of what it showed stays beside the program's screen. `cursorHidden`: the cursor is known
  // to be hidden.
  void reset(int rows, int columns, bool blank, bool cursorHidden);

  // A shown cell as this terminal shows it.
  TermCell cell(const ShownCell& shown) const;

  // Cell (row, column) is to show `cell`.
  void want(int row, int column, const TermCell& cell);

  // Appends the bytes that make the terminal show every wanted cell, then the cursor, in
  // `cursorColor` where the terminal can set its colour.
  void encode(std::string& out, const CursorState& cursor, std::optional<Rgb> cursorColor = {});

  int rowsDrawn() const { return rowsDrawn_; }
  // The cursor is known to be shown; a cursor shape was ever written.
  bool cursorShown() const { return cursorKnown_ && cursorShown_; }
  bool cursorShapeWritten() const { return shapeWritten_; }
  bool cursorColorWritten() const { return colorWritten_; }

 private:
  struct Position {
    int row = 0;  // 0: not known
    int column = 0;
    bool pending = false;  // written up to the last column, the wrap still to come
    bool operator==(const Position&) const = default;
  };
  struct Pen {
    TermColor fg = 0;
    TermColor bg = 0;
    bool blink = false;
    bool known = false;  // set by the program since the start (the terminal's own otherwise)
    bool lines = false;  // the line-drawing set is on
    bool operator==(const Pen&) const = default;
  };

  using Row = std::array<TermCell, Screen::kColumns>;

  static constexpr int index(int row, int column) {
    return (row - 1) * Screen::kColumns + column - 1;
  }

  struct RowSpan {
    int row;
    int first;
    int last;
  };
  // One step of a row's shortest path: what it writes from `column`, and where it leaves the
  // cursor and the colours.
  enum class Op : std::uint8_t {
    Start,
    Move,
    Write,
    WriteBlock,
    Repeat,
    RepeatBlock,
    Erase,
    EraseLine,
    Jump
  };
  struct Node {
    int prev;
    Op op;
    std::uint8_t column;
    std::uint8_t count;
    Pen pen;
    Position pos;
    int cost;
  };
  // The search's working memory, kept from row to row.
  struct Scratch {
    std::vector<RowSpan> rows;
    std::vector<Node> nodes;
    std::vector<int> ends;
    std::vector<int> path;
  };

  struct RowSearch;  // one row's shortest path

  const TermCell* shownRow(int row) const;
  void differingRows(const TermCell* now, std::vector<RowSpan>& rows, int& cells) const;
  // The bytes of a frame over `rows`, each row as `now` (the shown rows when null), from the
  // cursor at `at` and the colours `pen`.
  std::string encodeFrame(const std::vector<RowSpan>& rows, const TermCell* now, Position at,
                          Pen pen, const CursorState& cursor, Position& endAt, Pen& endPen) const;
  void encodeRow(int row, int from, int to, const TermCell* now, std::string& out, Position& at,
                 Pen& pen, int nextRow, int nextColumn, bool nextIsCursor) const;

  int move(Position from, int row, int column, std::string* out) const;
  int sgr(const Pen& from, const Pen& to, std::string* out) const;
  void appendColor(std::string& out, TermColor color, bool background) const;
  Position afterLastColumn(int row) const;
  bool wrapsAfterLastColumn() const;
  bool bottomRightScrolls(int row) const;

  // The pen of a character in its colours, in the line-drawing set where it is drawn from it.
  Pen penFor(char32_t ch, TermColor fg, TermColor bg, bool blink) const {
    return Pen{fg, bg, blink, true, charset_.lineDrawing(ch)};
  }

  TerminalCapabilities caps_;
  CharacterSet charset_;
  int rows_ = Screen::kRows;
  int columns_ = Screen::kColumns;
  int rowsDrawn_ = Screen::kRows;

  std::vector<TermCell> shown_ = std::vector<TermCell>(Screen::kColumns * Screen::kRows);
  std::vector<TermCell> wanted_ = std::vector<TermCell>(Screen::kColumns * Screen::kRows);
  // Per row, the columns where wanted_ may differ from shown_ (0: none).
  std::array<std::uint8_t, Screen::kRows> dirtyFirst_{};
  std::array<std::uint8_t, Screen::kRows> dirtyLast_{};
  bool clearFirst_ = false;

  Position at_;
  Pen pen_;
  bool cursorShown_ = false;
  bool cursorKnown_ = false;
  int cursorShape_ = -1;  // -1 not known, 0 underline, 1 block
  bool shapeWritten_ = false;
  std::optional<Rgb> cursorColor_;  // as last set; not known when empty
  bool colorWritten_ = false;
  mutable Scratch scratch_;
};

}  // namespace kestrun::platform
