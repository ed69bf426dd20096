#include "platform/terminal/terminal_encoder.h"

#include <algorithm>
#include <limits>

namespace kestrun::platform {

namespace {

constexpr int kColumns = Screen::kColumns;
constexpr int kNoCost = std::numeric_limits<int>::max() / 4;
constexpr char32_t kFullBlock = U'\u2588';

// A frame that differs in this many cells is also tried after a clear of the screen.
constexpr int kClearTrialCells = 80;
// Backspaces and line feeds are counted one byte each: used for short distances only.
constexpr int kMaxSingleSteps = 8;

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// "\e[" n final, for the count-taking sequences.
void appendCsi(std::string& out, int n, char final) {
  out += "\x1b[";
  out += std::to_string(n);
  out += final;
}

// A relative move by n: "\e[" final when n is 1 (the count's default), else with the count.
int stepCost(int n) { return n == 1 ? 3 : 3 + digits(n); }
void appendStep(std::string& out, int n, char final) {
  if (n == 1) {
    out += "\x1b[";
    out += final;
  } else {
    appendCsi(out, n, final);
  }
}

// The ANSI colour number (0..7) of the PC colours 0..7, which list blue before red.
constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cells and colours

TerminalEncoder::TerminalEncoder(TerminalCapabilities capabilities, CharacterSet charset)
    : caps_(std::move(capabilities)), charset_(std::move(charset)) {}

void TerminalEncoder::reset(int rows, int columns, bool blank, bool cursorHidden) {
  rows_ = rows;
  columns_ = columns;
  rowsDrawn_ = std::clamp(rows, 0, Screen::kRows);
  const TermCell start = blank ? TermCell{U' ', 0, kTerminalDefault, false} : TermCell{};
  std::fill(shown_.begin(), shown_.end(), start);
  for (int row = 1; row <= Screen::kRows; ++row) {
    dirtyFirst_[static_cast<std::size_t>(row - 1)] = 1;
    dirtyLast_[static_cast<std::size_t>(row - 1)] = kColumns;
  }
  clearFirst_ = !blank && (rows > Screen::kRows || columns > kColumns);
  at_ = Position{};
  pen_ = Pen{};
  cursorKnown_ = cursorHidden;
  cursorShown_ = false;
  cursorShape_ = -1;
  cursorColor_.reset();
}

TermCell TerminalEncoder::cell(const ShownCell& shown) const {
  const TermColor fg = terminalColor(shown.foreground, caps_.depth);
  const TermColor bg = terminalColor(shown.background, caps_.depth);
  if (shown.ch == U' ' || shown.ch == U'\u00A0' || fg == bg) return TermCell{U' ', 0, bg, false};
  // A full block that the terminal's set has not is a blank in its colour, blinking or not.
  if (shown.ch == kFullBlock && (!shown.blink || !charset_.shows(kFullBlock))) {
    return TermCell{U' ', 0, fg, false};
  }
  return TermCell{shown.ch, fg, bg, shown.blink};
}

void TerminalEncoder::want(int row, int column, const TermCell& cell) {
  const auto i = static_cast<std::size_t>(index(row, column));
  wanted_[i] = cell;
  if (shown_[i] == cell) return;
  const auto r = static_cast<std::size_t>(row - 1);
  if (dirtyFirst_[r] == 0 || column < dirtyFirst_[r]) {
    dirtyFirst_[r] = static_cast<std::uint8_t>(column);
  }
  if (column > dirtyLast_[r]) dirtyLast_[r] = static_cast<std::uint8_t>(column);
}

// ---------------------------------------------------------------------------------------------
// Cursor moves and colour changes, each priced in bytes and written only when asked (`out`)

bool TerminalEncoder::wrapsAfterLastColumn() const {
  return columns_ == kColumns && caps_.wrapKnown && caps_.autoWrap;
}

TerminalEncoder::Position TerminalEncoder::afterLastColumn(int row) const {
  if (columns_ > kColumns) return Position{row, kColumns + 1, false};
  if (!caps_.wrapKnown) return Position{};
  if (!caps_.autoWrap) return Position{row, kColumns, false};
  if (caps_.wrapDeferred) return Position{row, kColumns, true};
  return row < rows_ ? Position{row + 1, 1, false} : Position{};
}

// Writing the bottom right cell of a terminal that wraps at once scrolls it.
bool TerminalEncoder::bottomRightScrolls(int row) const {
  return wrapsAfterLastColumn() && !caps_.wrapDeferred && row == rows_;
}

int TerminalEncoder::move(Position from, int row, int column, std::string* out) const {
  if (from.row == row && from.column == column && !from.pending) return 0;

  enum class H { None, Forward, Back, Backspaces, Column, Return, ReturnForward };
  enum class V { None, LineFeeds, Down, Up, Row };
  struct Horizontal {
    H kind = H::None;
    int cost = 0;
  };
  struct Vertical {
    V kind = V::None;
    int cost = 0;
  };
  const TerminalCapabilities& c = caps_;

  // Along a row from column `a` (the cursor there, no wrap pending) to `b`.
  auto horizontal = [&](int a, int b) {
    Horizontal best{H::None, a == b ? 0 : kNoCost};
    auto consider = [&best](H kind, int cost) {
      if (cost < best.cost) best = Horizontal{kind, cost};
    };
    if (a == b) return best;
    if (c.relativeMoves) {
      const int n = std::abs(b - a);
      consider(b > a ? H::Forward : H::Back, stepCost(n));
    }
    if (b < a && c.backspace && a - b <= kMaxSingleSteps) consider(H::Backspaces, a - b);
    if (c.columnAddress) consider(H::Column, 3 + digits(b));
    if (c.carriageReturn) {
      if (b == 1) consider(H::Return, 1);
      else if (c.relativeMoves) consider(H::ReturnForward, 1 + stepCost(b - 1));
    }
    return best;
  };
  // Down or up from row `a` to `b`, keeping the column.
  auto vertical = [&](int a, int b) {
    Vertical best{V::None, a == b ? 0 : kNoCost};
    auto consider = [&best](V kind, int cost) {
      if (cost < best.cost) best = Vertical{kind, cost};
    };
    if (a == b) return best;
    const int n = std::abs(b - a);
    if (b > a && c.lineFeed && n <= kMaxSingleSteps) consider(V::LineFeeds, n);
    if (c.relativeMoves) consider(b > a ? V::Down : V::Up, stepCost(n));
    if (c.rowAddress) consider(V::Row, 3 + digits(b));
    return best;
  };

  // The absolute address, always possible.
  const int addressCost = (row == 1 && column == 1) ? 3
                          : column == 1             ? 3 + digits(row)
                                                    : 4 + digits(row) + digits(column);
  enum class Plan { Address, Relative, ReturnFirst, ColumnOnly };
  Plan plan = Plan::Address;
  int cost = addressCost;
  Vertical v;
  Horizontal h;
  if (from.row != 0 && !from.pending) {
    const Vertical pv = vertical(from.row, row);
    const Horizontal ph = horizontal(from.column, column);
    if (pv.cost + ph.cost < cost) {
      plan = Plan::Relative, cost = pv.cost + ph.cost, v = pv, h = ph;
    }
  }
  if (from.row != 0 && c.carriageReturn) {
    const Vertical pv = vertical(from.row, row);
    const Horizontal ph = horizontal(1, column);
    if (1 + pv.cost + ph.cost < cost) {
      plan = Plan::ReturnFirst, cost = 1 + pv.cost + ph.cost, v = pv, h = ph;
    }
  }
  if (from.row == row && from.pending && c.columnAddress && 3 + digits(column) < cost) {
    plan = Plan::ColumnOnly, cost = 3 + digits(column);
  }
  if (out == nullptr) return cost;

  auto emitVertical = [&](int a) {
    switch (v.kind) {
      case V::None:
        break;
      case V::LineFeeds:
        out->append(static_cast<std::size_t>(row - a), '\n');
        break;
      case V::Down:
        appendStep(*out, row - a, 'B');
        break;
      case V::Up:
        appendStep(*out, a - row, 'A');
        break;
      case V::Row:
        appendCsi(*out, row, 'd');
        break;
    }
  };
  auto emitHorizontal = [&](int a) {
    switch (h.kind) {
      case H::None:
        break;
      case H::Forward:
        appendStep(*out, column - a, 'C');
        break;
      case H::Back:
        appendStep(*out, a - column, 'D');
        break;
      case H::Backspaces:
        out->append(static_cast<std::size_t>(a - column), '\b');
        break;
      case H::Column:
        appendCsi(*out, column, 'G');
        break;
      case H::Return:
        *out += '\r';
        break;
      case H::ReturnForward:
        *out += '\r';
        appendStep(*out, column - 1, 'C');
        break;
    }
  };
  switch (plan) {
    case Plan::Address:
      *out += "\x1b[";
      if (row != 1 || column != 1) *out += std::to_string(row);
      if (column != 1) {
        *out += ';';
        *out += std::to_string(column);
      }
      *out += 'H';
      break;
    case Plan::Relative:
      emitVertical(from.row);
      emitHorizontal(from.column);
      break;
    case Plan::ReturnFirst:
      *out += '\r';
      emitVertical(from.row);
      emitHorizontal(1);
      break;
    case Plan::ColumnOnly:
      appendCsi(*out, column, 'G');
      break;
  }
  return cost;
}

void TerminalEncoder::appendColor(std::string& out, TermColor color, bool background) const {
  if (color == kTerminalDefault) {
    out += background ? "49" : "39";
    return;
  }
  switch (caps_.depth) {
    case ColorDepth::TrueColor:
      out += background ? "48;2;" : "38;2;";
      out += std::to_string(color >> 16 & 0xFF);
      out += ';';
      out += std::to_string(color >> 8 & 0xFF);
      out += ';';
      out += std::to_string(color & 0xFF);
      break;
    case ColorDepth::Palette256:
      out += background ? "48;5;" : "38;5;";
      out += std::to_string(color);
      break;
    case ColorDepth::Sixteen: {
      const auto pc = static_cast<int>(color);
      const int base = background ? (pc < 8 ? 40 : 100) : (pc < 8 ? 30 : 90);
      out += std::to_string(base + kAnsiOfPc[static_cast<std::size_t>(pc & 7)]);
      break;
    }
  }
}

int TerminalEncoder::sgr(const Pen& from, const Pen& to, std::string* out) const {
  auto colorCost = [this](TermColor color, bool background) {
    if (color == kTerminalDefault) return 2;
    switch (caps_.depth) {
      case ColorDepth::TrueColor:
        return 5 + digits(static_cast<int>(color >> 16 & 0xFF)) +
               digits(static_cast<int>(color >> 8 & 0xFF)) +
               digits(static_cast<int>(color & 0xFF)) + 2;
      case ColorDepth::Palette256:
        return 5 + digits(static_cast<int>(color));
      case ColorDepth::Sixteen:
        return background && color >= 8 ? 3 : 2;
    }
    return 0;
  };
  // The parameters: a reset first when the terminal's own settings are still in force.
  const bool reset = !from.known;
  const bool blink = reset ? to.blink : to.blink != from.blink;
  const bool fg = reset ? to.fg != kTerminalDefault : to.fg != from.fg;
  const bool bg = reset ? to.bg != kTerminalDefault : to.bg != from.bg;
  // The line-drawing set is switched as the colours are.
  const std::string& lines = to.lines ? charset_.enterLineDrawing() : charset_.leaveLineDrawing();
  const int linesCost = to.lines != from.lines ? static_cast<int>(lines.size()) : 0;
  if (out != nullptr && linesCost > 0) *out += lines;
  int parameters = 0, cost = 0;
  if (reset) ++parameters, cost += 1;
  if (blink) ++parameters, cost += to.blink ? 1 : 2;
  if (fg) ++parameters, cost += colorCost(to.fg, false);
  if (bg) ++parameters, cost += colorCost(to.bg, true);
  if (parameters == 0) return linesCost;
  cost += 3 + parameters - 1 + linesCost;
  if (out == nullptr) return cost;
  *out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) *out += ';';
    first = false;
  };
  if (reset) separate(), *out += '0';
  if (blink) separate(), *out += to.blink ? "5" : "25";
  if (fg) separate(), appendColor(*out, to.fg, false);
  if (bg) separate(), appendColor(*out, to.bg, true);
  *out += 'm';
  return cost;
}

// ---------------------------------------------------------------------------------------------
// One row: the shortest path over its columns
//
// The search walks the row's columns from left to right. A state is where the cursor stands
// and how the colours are set, reached at a column for a number of bytes. From each state the
// steps that may follow are tried: write the cell (a blank as a space or as a full block),
// repeat it over its run of equal cells, erase a run of blanks or the rest of the row, cross
// unchanged cells with a cursor move, or end the row there. Each column keeps only its few
// cheapest states. The cheapest end, counting the way on to what comes next, is written out.

struct TerminalEncoder::RowSearch {
  template <class T>
  using PerColumn = std::array<T, kColumns + 2>;  // columns 1..80, and 81 past the last
  static constexpr int kMaxStates = 6;

  RowSearch(const TerminalEncoder& encoder, int row)
      : e(encoder),
        caps(encoder.caps_),
        row(row),
        wanted(&encoder.wanted_[static_cast<std::size_t>(index(row, 1))]),
        nodes(encoder.scratch_.nodes),
        ends(encoder.scratch_.ends),
        guardCorner(encoder.bottomRightScrolls(row)),
        guardCost(guardCorner && !caps.autoWrapOff.empty()
                      ? static_cast<int>(caps.autoWrapOff.size() + caps.autoWrapOn.size())
                      : 0) {
    nodes.clear();
    ends.clear();
  }

  // The columns from..to whose wanted cells differ from `now`; false when none does.
  bool findDifferences(int from, int to, const TermCell* now);
  // For each column: the next differing one from it on, the end of the run of equal cells
  // starting there, and the colours the next cells need (for colour changes made early).
  void lookAhead();
  // The states the row starts from, with the cursor at `at` and the colours `pen`.
  void enter(Position at, Pen pen);
  // Every step from every state kept at column c.
  void advance(int c);
  // The cheapest end, with the way on to (nextRow, nextColumn) when nextRow is not 0.
  int cheapestEnd(int nextRow, int nextColumn, bool nextIsCursor) const;
  // The bytes of the path to `end`.
  void writePath(int end, std::string& out) const;

  const Node& node(int id) const { return nodes[static_cast<std::size_t>(id)]; }

 private:
  static std::size_t at(int column) { return static_cast<std::size_t>(column); }

  // A step to column `column`, kept unless a state there is as good for less.
  void addState(int column, Node node);
  void addEnd(Node node);
  Node jump(int from, int c, const Node& node) const {
    return Node{from, Op::Jump, static_cast<std::uint8_t>(c), 0, node.pen, node.pos, node.cost};
  }
  Position positionAfter(int lastWritten) const {
    return lastWritten < kColumns ? Position{row, lastWritten + 1, false} : e.afterLastColumn(row);
  }

  // The steps from one state.
  void writeCell(int c, int id, const Node& node, bool corner);
  void writeWith(int c, int id, const Node& node, bool corner, Pen pen, Op op, char32_t ch);
  void eraseBlanks(int c, int id, const Node& node);
  void crossUnchanged(int c, int id, const Node& node);

  const TerminalEncoder& e;
  const TerminalCapabilities& caps;
  const int row;
  const TermCell* const wanted;
  // Kept from row to row: a key's echo allocates nothing.
  std::vector<Node>& nodes;
  std::vector<int>& ends;
  // Wrapping off around the bottom right cell where writing it would scroll.
  const bool guardCorner;
  const int guardCost;

  int first = 0, last = 0;  // the first and last differing column
  PerColumn<bool> differs{};
  PerColumn<int> nextDiff{};
  PerColumn<int> runEnd{};
  PerColumn<TermColor> nextFg{};
  PerColumn<bool> haveNextFg{};
  PerColumn<bool> nextBlink{};
  PerColumn<std::array<int, kMaxStates>> frontier{};
  PerColumn<int> frontierSize{};
};

bool TerminalEncoder::RowSearch::findDifferences(int from, int to, const TermCell* now) {
  for (int c = from; c <= to; ++c) {
    differs[at(c)] = !(wanted[c - 1] == now[c - 1]);
    if (differs[at(c)]) {
      if (first == 0) first = c;
      last = c;
    }
  }
  return first != 0;
}

void TerminalEncoder::RowSearch::lookAhead() {
  nextDiff[kColumns + 1] = 0;
  for (int c = kColumns; c >= 1; --c) {
    nextDiff[at(c)] = differs[at(c)] ? c : nextDiff[at(c + 1)];
    runEnd[at(c)] = (c < kColumns && wanted[c] == wanted[c - 1]) ? runEnd[at(c + 1)] : c;
  }
  for (int c = kColumns - 1; c >= 1; --c) {
    const TermCell& n = wanted[c];
    const auto i = at(c);
    if (!n.blank()) {
      nextFg[i] = n.fg, haveNextFg[i] = true, nextBlink[i] = n.blink;
    } else {
      nextFg[i] = nextFg[i + 1], haveNextFg[i] = haveNextFg[i + 1], nextBlink[i] = nextBlink[i + 1];
    }
  }
}

void TerminalEncoder::RowSearch::addState(int column, Node node) {
  const auto c = at(column);
  // A state is dropped when another reaches it for less than the difference.
  for (int k = 0; k < frontierSize[c]; ++k) {
    const Node& other = this->node(frontier[c][static_cast<std::size_t>(k)]);
    if (other.pos == node.pos && other.cost + e.sgr(other.pen, node.pen, nullptr) <= node.cost)
      return;
  }
  const int id = static_cast<int>(nodes.size());
  nodes.push_back(node);
  int kept = 0;
  for (int k = 0; k < frontierSize[c]; ++k) {
    const int otherId = frontier[c][static_cast<std::size_t>(k)];
    const Node& other = this->node(otherId);
    if (other.pos == node.pos && node.cost + e.sgr(node.pen, other.pen, nullptr) <= other.cost)
      continue;
    frontier[c][static_cast<std::size_t>(kept++)] = otherId;
  }
  if (kept < kMaxStates) {
    frontier[c][static_cast<std::size_t>(kept++)] = id;
  } else {
    // Full: the dearest goes.
    int worst = 0;
    for (int k = 1; k < kept; ++k) {
      if (this->node(frontier[c][static_cast<std::size_t>(k)]).cost >
          this->node(frontier[c][static_cast<std::size_t>(worst)]).cost) {
        worst = k;
      }
    }
    if (this->node(frontier[c][static_cast<std::size_t>(worst)]).cost > node.cost) {
      frontier[c][static_cast<std::size_t>(worst)] = id;
    }
  }
  frontierSize[c] = kept;
}

void TerminalEncoder::RowSearch::addEnd(Node node) {
  ends.push_back(static_cast<int>(nodes.size()));
  nodes.push_back(node);
}

void TerminalEncoder::RowSearch::enter(Position at, Pen pen) {
  nodes.push_back(Node{-1, Op::Start, 0, 0, pen, at, 0});
  // At the first difference, at column 1 (to write the cells before it again), or straight on
  // from the end of the row above through the wrap, or from the cursor a little before it.
  addState(first, Node{0, Op::Move, static_cast<std::uint8_t>(first), 0, pen,
                       Position{row, first, false}, e.move(at, row, first, nullptr)});
  if (first > 1 && first <= kMaxSingleSteps + 1) {
    addState(1, Node{0, Op::Move, 1, 0, pen, Position{row, 1, false}, e.move(at, row, 1, nullptr)});
  }
  if (at.pending && at.row == row - 1 && e.wrapsAfterLastColumn()) {
    addState(1, Node{0, Op::Start, 1, 0, pen, at, 0});
  }
  if (at.row == row && !at.pending && at.column >= 1 && at.column < first &&
      first - at.column <= kMaxSingleSteps) {
    addState(at.column, Node{0, Op::Start, static_cast<std::uint8_t>(at.column), 0, pen, at, 0});
  }
}

void TerminalEncoder::RowSearch::advance(int c) {
  const auto ci = at(c);
  for (int k = 0; k < frontierSize[ci]; ++k) {
    const int id = frontier[ci][static_cast<std::size_t>(k)];
    // A copy: the steps add nodes.
    const Node node = this->node(id);
    const bool viaWrap = node.pos.pending && node.pos.row == row - 1;
    // Past the last difference the row may end here.
    if (c > last || c > kColumns) {
      if (!viaWrap) addEnd(jump(id, c, node));
      if (c > kColumns) continue;
    }
    const bool corner = guardCorner && c == kColumns;
    if (corner && caps.autoWrapOff.empty()) {
      // Nothing can write it safely: it is left as it is.
      if (nextDiff[ci + 1] != 0 || c < kColumns) {
        addState(c + 1, jump(id, c, node));
      } else {
        addEnd(jump(id, c, node));
      }
      continue;
    }
    writeCell(c, id, node, corner);
    if (viaWrap) continue;  // only a character takes the wrap
    eraseBlanks(c, id, node);
    crossUnchanged(c, id, node);
  }
}

// Writing the cell with the colours `pen`, and repeating it over the run of equal cells.
void TerminalEncoder::RowSearch::writeWith(int c, int id, const Node& node, bool corner, Pen pen,
                                           Op op, char32_t ch) {
  const int length = e.charset_.length(ch);
  const int base = node.cost + e.sgr(node.pen, pen, nullptr) + length;
  addState(c + 1, Node{id, op, static_cast<std::uint8_t>(c), 1, pen, positionAfter(c),
                       base + (corner ? guardCost : 0)});
  // Repeated only when one byte: tmux, for one, repeats no other characters.
  if (!caps.repeatCharacter || length != 1) return;
  const int end = runEnd[at(c)];
  for (const int upTo : {std::min(end, std::max(last, c)), end}) {
    const int count = upTo - c + 1;
    if (count < 2 || (guardCorner && upTo == kColumns)) continue;
    addState(upTo + 1, Node{id, op == Op::Write ? Op::Repeat : Op::RepeatBlock,
                            static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(count), pen,
                            positionAfter(upTo), base + 3 + digits(count - 1)});
    if (upTo == end) break;
  }
}

// A character in its colours; a blank as a space in its colour (also with the colours of the
// next character set already) or as a full block in it.
void TerminalEncoder::RowSearch::writeCell(int c, int id, const Node& node, bool corner) {
  const TermCell& t = wanted[c - 1];
  if (!t.blank()) {
    writeWith(c, id, node, corner, e.penFor(t.ch, t.fg, t.bg, t.blink), Op::Write, t.ch);
    return;
  }
  Pen space = node.pen;
  space.known = true;
  if (!node.pen.known) space.fg = kTerminalDefault, space.blink = false;
  space.bg = t.bg;
  writeWith(c, id, node, corner, space, Op::Write, U' ');
  if (space != node.pen && haveNextFg[at(c)]) {
    Pen early = space;
    early.fg = nextFg[at(c)];
    early.blink = nextBlink[at(c)];
    writeWith(c, id, node, corner, early, Op::Write, U' ');
  }
  if (!e.charset_.shows(kFullBlock)) return;
  Pen block = node.pen;
  block.known = true;
  if (!node.pen.known) block.bg = kTerminalDefault;
  block.fg = t.bg;
  block.blink = false;
  block.lines = e.charset_.lineDrawing(kFullBlock);
  writeWith(c, id, node, corner, block, Op::WriteBlock, kFullBlock);
}

// Where the terminal erases in the background colour: the rest of the row when it is this
// blank, and a run of blanks with the cursor then moved on.
void TerminalEncoder::RowSearch::eraseBlanks(int c, int id, const Node& node) {
  const TermCell& t = wanted[c - 1];
  if (!caps.backgroundErase || !t.blank()) return;
  const auto ci = at(c);
  Pen erase = node.pen;
  if (!erase.known) erase = Pen{kTerminalDefault, t.bg, false, true};
  erase.bg = t.bg;
  const int withColour = node.cost + e.sgr(node.pen, erase, nullptr);
  if (caps.eraseLine && runEnd[ci] == kColumns) {
    addEnd(Node{id, Op::EraseLine, static_cast<std::uint8_t>(c), 0, erase, Position{row, c, false},
                withColour + 3});
  }
  const int count = runEnd[ci] - c + 1;
  if (!caps.eraseCharacters || count < 4) return;
  const int eraseCost = withColour + 3 + digits(count);
  const int next = runEnd[ci] < kColumns ? nextDiff[at(runEnd[ci] + 1)] : 0;
  const Position here{row, c, false};
  if (next == 0) {
    addEnd(Node{id, Op::Erase, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(count),
                erase, here, eraseCost});
  } else {
    addState(next,
             Node{id, Op::Erase, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(count),
                  erase, Position{row, next, false}, eraseCost + e.move(here, row, next, nullptr)});
  }
}

// An unchanged cell crossed by a cursor move to the next one that differs.
void TerminalEncoder::RowSearch::crossUnchanged(int c, int id, const Node& node) {
  if (differs[at(c)]) return;
  const int next = nextDiff[at(c)];
  if (next == 0) {
    addEnd(jump(id, c, node));
  } else {
    addState(next,
             Node{id, Op::Jump, static_cast<std::uint8_t>(c), 0, node.pen,
                  Position{row, next, false}, node.cost + e.move(node.pos, row, next, nullptr)});
  }
}

int TerminalEncoder::RowSearch::cheapestEnd(int nextRow, int nextColumn, bool nextIsCursor) const {
  int best = -1;
  int bestCost = kNoCost;
  for (const int id : ends) {
    const Node& end = node(id);
    int onward = 0;
    if (nextRow != 0) {
      onward = e.move(end.pos, nextRow, nextColumn, nullptr);
      // On through the wrap, writing the next row's cells before the column again.
      if (!nextIsCursor && end.pos.pending && end.pos.row == nextRow - 1 &&
          e.wrapsAfterLastColumn()) {
        int rewrite = 0;
        for (int c = 1; c < nextColumn; ++c) {
          rewrite += e.charset_.length(e.wanted_[static_cast<std::size_t>(index(nextRow, c))].ch);
        }
        onward = std::min(onward, rewrite);
      }
    }
    if (end.cost + onward < bestCost) best = id, bestCost = end.cost + onward;
  }
  return best;
}

void TerminalEncoder::RowSearch::writePath(int end, std::string& out) const {
  std::vector<int>& path = e.scratch_.path;
  path.clear();
  for (int id = end; id > 0; id = node(id).prev) path.push_back(id);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const Node& step = node(*it);
    const Node& before = node(step.prev);
    const int c = step.column;
    const TermCell& t = wanted[c - 1];
    const bool corner = guardCorner && c + std::max<int>(step.count, 1) - 1 == kColumns &&
                        !caps.autoWrapOff.empty();
    switch (step.op) {
      case Op::Start:
        break;
      case Op::Move:
        e.move(before.pos, row, c, &out);
        break;
      case Op::Write:
      case Op::WriteBlock:
      case Op::Repeat:
      case Op::RepeatBlock: {
        e.sgr(before.pen, step.pen, &out);
        if (corner) out += caps.autoWrapOff;
        const bool block = step.op == Op::WriteBlock || step.op == Op::RepeatBlock;
        e.charset_.append(out, block ? kFullBlock : t.blank() ? U' ' : t.ch);
        if (step.op == Op::Repeat || step.op == Op::RepeatBlock)
          appendCsi(out, step.count - 1, 'b');
        if (corner) out += caps.autoWrapOn;
        break;
      }
      case Op::Erase:
        e.sgr(before.pen, step.pen, &out);
        appendCsi(out, step.count, 'X');
        e.move(Position{row, c, false}, step.pos.row, step.pos.column, &out);
        break;
      case Op::EraseLine:
        e.sgr(before.pen, step.pen, &out);
        out += "\x1b[K";
        break;
      case Op::Jump:
        if (!(step.pos == before.pos)) e.move(before.pos, step.pos.row, step.pos.column, &out);
        break;
    }
  }
}

void TerminalEncoder::encodeRow(int row, int from, int to, const TermCell* now, std::string& out,
                                Position& at, Pen& pen, int nextRow, int nextColumn,
                                bool nextIsCursor) const {
  RowSearch search(*this, row);
  if (!search.findDifferences(from, to, now)) return;
  search.lookAhead();
  search.enter(at, pen);
  for (int c = 1; c <= kColumns + 1; ++c) search.advance(c);
  const int end = search.cheapestEnd(nextRow, nextColumn, nextIsCursor);
  search.writePath(end, out);
  at = search.node(end).pos;
  pen = search.node(end).pen;
}

// ---------------------------------------------------------------------------------------------
// Frames

std::string TerminalEncoder::encodeFrame(const std::vector<RowSpan>& rows, const TermCell* now,
                                         Position at, Pen pen, const CursorState& cursor,
                                         Position& endAt, Pen& endPen) const {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowSpan& span = rows[i];
    int nextRow = 0, nextColumn = 0;
    bool nextIsCursor = false;
    if (i + 1 < rows.size()) {
      nextRow = rows[i + 1].row, nextColumn = rows[i + 1].first;
    } else if (cursor.visible) {
      nextRow = cursor.row, nextColumn = cursor.column, nextIsCursor = true;
    }
    const TermCell* n = now != nullptr ? now : shownRow(span.row);
    encodeRow(span.row, span.first, span.last, n, out, at, pen, nextRow, nextColumn, nextIsCursor);
  }
  if (cursor.visible) {
    // A short way right along the row is also made by writing its cells again, when they
    // are in the colours set.
    std::string rewrite;
    bool canRewrite = at.row == cursor.row && !at.pending && at.column >= 1 &&
                      cursor.column > at.column && cursor.column - at.column <= kMaxSingleSteps;
    for (int c = at.column; canRewrite && c < cursor.column; ++c) {
      const TermCell& cell = wanted_[static_cast<std::size_t>(index(cursor.row, c))];
      if (cell.blank() && pen.known && pen.bg == cell.bg) {
        rewrite += ' ';
      } else if (!cell.blank() && pen == penFor(cell.ch, cell.fg, cell.bg, cell.blink)) {
        charset_.append(rewrite, cell.ch);
      } else {
        canRewrite = false;
      }
    }
    if (canRewrite &&
        static_cast<int>(rewrite.size()) < move(at, cursor.row, cursor.column, nullptr)) {
      out += rewrite;
    } else {
      move(at, cursor.row, cursor.column, &out);
    }
    at = Position{cursor.row, cursor.column, false};
  }
  // The line-drawing set is never left on between frames: whatever comes next (the end of
  // the program, a signal) finds the terminal's ordinary set.
  if (pen.lines) {
    out += charset_.leaveLineDrawing();
    pen.lines = false;
  }
  endAt = at;
  endPen = pen;
  return out;
}

const TermCell* TerminalEncoder::shownRow(int row) const {
  return &shown_[static_cast<std::size_t>(index(row, 1))];
}

// The rows where the wanted cells differ from `now` (the shown rows when null), each with
// its first and last differing column; only the dirty columns are looked at then.
void TerminalEncoder::differingRows(const TermCell* now, std::vector<RowSpan>& rows,
                                    int& cells) const {
  rows.clear();
  cells = 0;
  for (int row = 1; row <= rowsDrawn_; ++row) {
    int from = 1, to = kColumns;
    if (now == nullptr) {
      from = dirtyFirst_[static_cast<std::size_t>(row - 1)];
      to = dirtyLast_[static_cast<std::size_t>(row - 1)];
      if (from == 0) continue;
    }
    const TermCell* n = now != nullptr ? now : shownRow(row);
    const TermCell* w = &wanted_[static_cast<std::size_t>(index(row, 1))];
    RowSpan span{row, 0, 0};
    for (int c = from; c <= to; ++c) {
      if (w[c - 1] == n[c - 1]) continue;
      if (span.first == 0) span.first = c;
      span.last = c;
      ++cells;
    }
    if (span.first != 0) rows.push_back(span);
  }
}

void TerminalEncoder::encode(std::string& out, const CursorState& wantedCursor,
                             std::optional<Rgb> cursorColor) {
  CursorState cursor = wantedCursor;
  cursor.column = std::clamp(cursor.column, 1, kColumns);
  cursor.visible = cursor.visible && cursor.row >= 1 && cursor.row <= rowsDrawn_;

  // The most common blank colour of the frame: what a clear would fill with.
  auto commonestBlank = [this]() {
    std::vector<std::pair<TermColor, int>> counts;
    for (int i = 0; i < rowsDrawn_ * kColumns; ++i) {
      const TermCell& w = wanted_[static_cast<std::size_t>(i)];
      if (!w.blank()) continue;
      auto it = std::find_if(counts.begin(), counts.end(),
                             [&w](const auto& p) { return p.first == w.bg; });
      if (it == counts.end()) counts.emplace_back(w.bg, 1);
      else ++it->second;
    }
    if (counts.empty()) return TermColor{kTerminalDefault};
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  };
  const bool canClearInColour = caps_.backgroundErase && !caps_.clear.empty();

  if (clearFirst_) {
    clearFirst_ = false;
    if (canClearInColour) {
      Pen fill = pen_;
      if (!fill.known) fill = Pen{kTerminalDefault, kTerminalDefault, false, true};
      fill.bg = commonestBlank();
      sgr(pen_, fill, &out);
      pen_ = fill;
      std::fill(shown_.begin(), shown_.end(), TermCell{U' ', 0, fill.bg, false});
    } else {
      std::fill(shown_.begin(), shown_.end(), TermCell{});
    }
    out += caps_.clear;
    at_ = Position{1, 1, false};
  }

  int differing = 0;
  std::vector<RowSpan>& rows = scratch_.rows;
  differingRows(nullptr, rows, differing);
  Position endAt;
  Pen endPen;
  std::string frame = encodeFrame(rows, nullptr, at_, pen_, cursor, endAt, endPen);
  bool clearedAll = false;

  // Most of the screen changes: the same after a clear in the commonest blank colour.
  if (canClearInColour && differing >= kClearTrialCells) {
    Pen fill = pen_;
    if (!fill.known) fill = Pen{kTerminalDefault, kTerminalDefault, false, true};
    fill.bg = commonestBlank();
    std::string cleared;
    sgr(pen_, fill, &cleared);
    cleared += caps_.clear;
    Row blankRow;
    blankRow.fill(TermCell{U' ', 0, fill.bg, false});
    int ignored = 0;
    std::vector<RowSpan> all;
    differingRows(blankRow.data(), all, ignored);
    Position clearedAt;
    Pen clearedPen;
    cleared += encodeFrame(all, blankRow.data(), Position{1, 1, false}, fill, cursor, clearedAt,
                           clearedPen);
    if (cleared.size() < frame.size()) {
      frame = std::move(cleared);
      endAt = clearedAt;
      endPen = clearedPen;
      clearedAll = true;
    }
  }
  out += frame;
  at_ = endAt;
  pen_ = endPen;
  if (clearedAll) {
    std::copy(wanted_.begin(), wanted_.begin() + rowsDrawn_ * kColumns, shown_.begin());
  } else {
    for (const RowSpan& span : rows) {
      const auto from = static_cast<std::ptrdiff_t>(index(span.row, span.first));
      std::copy(wanted_.begin() + from, wanted_.begin() + from + (span.last - span.first + 1),
                shown_.begin() + from);
    }
  }
  dirtyFirst_.fill(0);
  dirtyLast_.fill(0);

  if (cursor.visible) {
    if (!cursorShown_ || !cursorKnown_) {
      out += caps_.showCursor;
      cursorShown_ = true;
      cursorKnown_ = true;
      cursorShape_ = -1;  // showing may put the terminal's own shape back
    }
    const int shape = cursor.insert ? 1 : 0;
    if (shape != cursorShape_) {
      const std::string& form = shape == 1 ? caps_.blockCursor : caps_.underlineCursor;
      out += form;
      shapeWritten_ = shapeWritten_ || !form.empty();
      cursorShape_ = shape;
    }
    if (cursorColor && !caps_.cursorColorStart.empty() && cursorColor != cursorColor_) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += caps_.cursorColorStart;
      out += "rgb:";
      const std::uint8_t parts[] = {cursorColor->r, cursorColor->g, cursorColor->b};
      for (int i = 0; i < 3; ++i) {
        if (i > 0) out += '/';
        out += kHex[parts[i] >> 4];
        out += kHex[parts[i] & 15];
      }
      out += caps_.cursorColorEnd;
      cursorColor_ = cursorColor;
      colorWritten_ = true;
    }
  } else if (cursorShown_ || !cursorKnown_) {
    out += caps_.hideCursor;
    cursorShown_ = false;
    cursorKnown_ = true;
  }
}

}  // namespace kestrun::platform
