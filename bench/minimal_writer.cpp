#include "minimal_writer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <tuple>

namespace kestrun::bench {

namespace {

using platform::ColorDepth;
using platform::kTerminalDefault;
using platform::TermCell;
using platform::TermColor;
using platform::TerminalCapabilities;

constexpr long kNever = std::numeric_limits<long>::max() / 4;

int digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
int utf8(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

struct Pen {
  TermColor fg = 0, bg = 0;
  bool blink = false;
  bool known = false;
  bool operator==(const Pen&) const = default;
};

struct Position {
  int row = 0, column = 0;
  bool pending = false;
  auto key() const { return std::make_tuple(row, column, pending); }
};

class Search {
 public:
  Search(const TerminalCapabilities& caps, int rows, int columns)
      : c_(caps), rows_(rows), columns_(columns), drawn_(std::min(rows, 25)) {}

  long colorCost(TermColor color, bool background) const {
    if (color == kTerminalDefault) return 2;
    switch (c_.depth) {
      case ColorDepth::TrueColor:
        return 7 + digits(static_cast<int>(color >> 16 & 0xFF)) +
               digits(static_cast<int>(color >> 8 & 0xFF)) + digits(static_cast<int>(color & 0xFF));
      case ColorDepth::Palette256:
        return 5 + digits(static_cast<int>(color));
      case ColorDepth::Sixteen:
        return background && color >= 8 ? 3 : 2;
    }
    return 0;
  }

  long sgr(const Pen& from, const Pen& to) const {
    long cost = 0;
    int parameters = 0;
    if (!from.known) {
      ++parameters, cost += 1;
      if (to.blink) ++parameters, cost += 1;
      if (to.fg != kTerminalDefault) ++parameters, cost += colorCost(to.fg, false);
      if (to.bg != kTerminalDefault) ++parameters, cost += colorCost(to.bg, true);
    } else {
      if (to.blink != from.blink) ++parameters, cost += to.blink ? 1 : 2;
      if (to.fg != from.fg) ++parameters, cost += colorCost(to.fg, false);
      if (to.bg != from.bg) ++parameters, cost += colorCost(to.bg, true);
    }
    return parameters == 0 ? 0 : cost + 3 + parameters - 1;
  }

  long vertical(int a, int b) const {
    if (a == b) return 0;
    long best = kNever;
    const int n = std::abs(b - a);
    if (b > a && c_.lineFeed) best = std::min<long>(best, n);
    if (c_.relativeMoves) best = std::min<long>(best, n == 1 ? 3 : 3 + digits(n));
    if (c_.rowAddress) best = std::min<long>(best, 3 + digits(b));
    return best;
  }

  long horizontal(int a, int b) const {
    if (a == b) return 0;
    long best = kNever;
    const int n = std::abs(b - a);
    if (c_.relativeMoves) best = std::min<long>(best, n == 1 ? 3 : 3 + digits(n));
    if (b < a && c_.backspace) best = std::min<long>(best, n);
    if (c_.columnAddress) best = std::min<long>(best, 3 + digits(b));
    if (c_.carriageReturn && b == 1) best = std::min<long>(best, 1);
    if (c_.carriageReturn && b > 1 && c_.relativeMoves) {
      best = std::min<long>(best, 1 + (b == 2 ? 3 : 3 + digits(b - 1)));
    }
    return best;
  }

  long move(const Position& from, int row, int column) const {
    if (from.row == row && from.column == column && !from.pending) return 0;
    long best = (row == 1 && column == 1) ? 3
                : column == 1             ? 3 + digits(row)
                                          : 4 + digits(row) + digits(column);
    if (from.row != 0) {
      if (!from.pending)
        best = std::min(best, vertical(from.row, row) + horizontal(from.column, column));
      if (c_.carriageReturn)
        best = std::min(best, 1 + vertical(from.row, row) + horizontal(1, column));
      if (from.pending && from.row == row && c_.columnAddress)
        best = std::min<long>(best, 3 + digits(column));
    }
    return best;
  }

  Position afterLast(int row) const {
    if (columns_ > 80) return {row, 81, false};
    if (!c_.autoWrap) return {row, 80, false};
    if (c_.wrapDeferred) return {row, 80, true};
    return {row + 1, 1, false};
  }
  bool wraps() const { return columns_ == 80 && c_.autoWrap; }

  // A frame: rows as `now`, from `start` states (cost so far), to `after`.
  long frame(const std::vector<TermCell>& now, const std::vector<TermCell>& after,
             std::map<std::tuple<int, int, bool, int>, long> states, int cursorRow,
             int cursorColumn, bool cursorVisible, Position& endAt, Pen& endPen) {
    for (int row = 1; row <= drawn_; ++row) {
      const TermCell* t = &after[static_cast<std::size_t>((row - 1) * 80)];
      const TermCell* n = &now[static_cast<std::size_t>((row - 1) * 80)];
      int first = 0, last = 0;
      for (int c = 1; c <= 80; ++c) {
        if (!(t[c - 1] == n[c - 1])) {
          if (first == 0) first = c;
          last = c;
        }
      }
      if (first == 0) continue;
      states = rowSearch(row, t, n, first, last, states);
    }
    long best = kNever;
    for (const auto& [key, cost] : states) {
      const Position at{std::get<0>(key), std::get<1>(key), std::get<2>(key)};
      const long total = cost + (cursorVisible ? move(at, cursorRow, cursorColumn) : 0);
      if (total < best) {
        best = total;
        endAt = cursorVisible ? Position{cursorRow, cursorColumn, false} : at;
        endPen = pens_[static_cast<std::size_t>(std::get<3>(key))];
      }
    }
    return best;
  }

  std::vector<Pen> pens_;

 private:
  using States = std::map<std::tuple<int, int, bool, int>, long>;

  States rowSearch(int row, const TermCell* t, const TermCell* n, int first, int last,
                   const States& entries) {
    const int kinds = static_cast<int>(pens_.size());
    // best[c][p]: the cursor at column c of this row with pen p, every difference before c
    // made right; wrapBest[p]: still pending at the end of the row above.
    std::vector<std::vector<long>> best(82,
                                        std::vector<long>(static_cast<std::size_t>(kinds), kNever));
    std::vector<long> wrapBest(static_cast<std::size_t>(kinds), kNever);
    for (const auto& [key, cost] : entries) {
      const Position at{std::get<0>(key), std::get<1>(key), std::get<2>(key)};
      const int p = std::get<3>(key);
      for (int e = 1; e <= first; ++e) {
        long& slot = best[static_cast<std::size_t>(e)][static_cast<std::size_t>(p)];
        slot = std::min(slot, cost + move(at, row, e));
      }
      if (at.pending && at.row == row - 1 && wraps()) {
        wrapBest[static_cast<std::size_t>(p)] =
            std::min(wrapBest[static_cast<std::size_t>(p)], cost);
      }
    }
    std::array<int, 82> runEnd{};
    std::array<int, 82> nextDiff{};
    nextDiff[81] = 0;
    for (int c = 80; c >= 1; --c) {
      runEnd[static_cast<std::size_t>(c)] =
          (c < 80 && t[c] == t[c - 1]) ? runEnd[static_cast<std::size_t>(c + 1)] : c;
      nextDiff[static_cast<std::size_t>(c)] =
          !(t[c - 1] == n[c - 1]) ? c : nextDiff[static_cast<std::size_t>(c + 1)];
    }
    States ends;
    auto end = [&](const Position& at, int p, long cost) {
      auto key = std::make_tuple(at.row, at.column, at.pending, p);
      auto it = ends.find(key);
      if (it == ends.end() || it->second > cost) ends[key] = cost;
    };
    auto positionAfter = [&](int lastWritten) {
      return lastWritten < 80 ? Position{row, lastWritten + 1, false} : afterLast(row);
    };
    const bool corner = wraps() && !c_.wrapDeferred && row == rows_;

    for (int c = 1; c <= 81; ++c) {
      for (int pass = 0; pass < 2; ++pass) {
        const bool viaWrap = pass == 1;
        if (viaWrap && c != 1) continue;
        for (int p = 0; p < kinds; ++p) {
          const long cost = viaWrap
                                ? wrapBest[static_cast<std::size_t>(p)]
                                : best[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)];
          if (cost >= kNever) continue;
          const Pen& pen = pens_[static_cast<std::size_t>(p)];
          if (c > last && !viaWrap) end(Position{row, c, false}, p, cost);
          if (c > 80) continue;
          const TermCell& cell = t[c - 1];
          // Writing the cell with every pen that shows it, and repeating it.
          for (int q = 0; q < kinds; ++q) {
            const Pen& to = pens_[static_cast<std::size_t>(q)];
            if (!to.known) continue;
            int length = 0;
            if (cell.blank()) {
              if (to.bg == cell.bg) length = 1;
              else if (to.fg == cell.bg && !to.blink) length = 3;
            } else if (to.fg == cell.fg && to.bg == cell.bg && to.blink == cell.blink) {
              length = utf8(cell.ch);
            }
            if (length == 0) continue;
            const long base = cost + sgr(pen, to) + length;
            const int runLast = runEnd[static_cast<std::size_t>(c)];
            for (int upTo = c; upTo <= runLast; ++upTo) {
              if (upTo > c && !c_.repeatCharacter) break;
              if (corner && upTo == 80) break;
              const long total = base + (upTo > c ? 3 + digits(upTo - c) : 0);
              if (upTo < 80) {
                long& slot = best[static_cast<std::size_t>(upTo + 1)][static_cast<std::size_t>(q)];
                slot = std::min(slot, total);
              } else {
                end(positionAfter(80), q, total);  // pending there, when the wrap waits
              }
            }
          }
          if (viaWrap) continue;
          if (c_.backgroundErase && cell.blank()) {
            const int runLast = runEnd[static_cast<std::size_t>(c)];
            for (int q = 0; q < kinds; ++q) {
              const Pen& to = pens_[static_cast<std::size_t>(q)];
              if (!to.known || to.bg != cell.bg) continue;
              const long withColour = cost + sgr(pen, to);
              if (c_.eraseLine && runLast == 80) end(Position{row, c, false}, q, withColour + 3);
              if (!c_.eraseCharacters) continue;
              for (int upTo = c; upTo <= runLast; ++upTo) {
                const long erased = withColour + 3 + digits(upTo - c + 1);
                const int next = upTo < 80 ? nextDiff[static_cast<std::size_t>(upTo + 1)] : 0;
                if (next == 0) {
                  end(Position{row, c, false}, q, erased);
                } else {
                  long& slot = best[static_cast<std::size_t>(next)][static_cast<std::size_t>(q)];
                  slot = std::min(slot, erased + move(Position{row, c, false}, row, next));
                }
              }
            }
          }
          if (t[c - 1] == n[c - 1]) {
            // Crossed by a cursor move to any column up to the next difference.
            const int limit = nextDiff[static_cast<std::size_t>(c)];
            if (limit == 0) {
              end(Position{row, c, false}, p, cost);
            } else {
              for (int next = c + 1; next <= limit; ++next) {
                long& slot = best[static_cast<std::size_t>(next)][static_cast<std::size_t>(p)];
                slot = std::min(slot, cost + move(Position{row, c, false}, row, next));
              }
            }
          }
        }
      }
    }
    return ends;
  }

  const TerminalCapabilities& c_;
  int rows_, columns_, drawn_;
};

}  // namespace

long minimalFrameBytes(const TerminalCapabilities& caps, int rows, int columns,
                       const std::vector<TermCell>& before, const std::vector<TermCell>& after,
                       int cursorRow, int cursorColumn, bool cursorVisible, MinimalState& state) {
  Search search(caps, rows, columns);
  // Every pen made of the frame's colours, and the one in force now.
  std::vector<TermColor> colours;
  auto note = [&colours](TermColor c) {
    if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
  };
  for (const TermCell& c : after) {
    note(c.bg);
    if (!c.blank()) note(c.fg);
  }
  const Pen initial{state.fg, state.bg, state.blink, state.penKnown};
  search.pens_.push_back(initial);
  for (TermColor fg : colours) {
    for (TermColor bg : colours) {
      for (bool blink : {false, true}) {
        const Pen p{fg, bg, blink, true};
        if (!(p == initial)) search.pens_.push_back(p);
      }
    }
  }

  Position endAt;
  Pen endPen;
  std::map<std::tuple<int, int, bool, int>, long> start{
      {std::make_tuple(state.row, state.column, state.pending, 0), 0L}};
  long best =
      search.frame(before, after, start, cursorRow, cursorColumn, cursorVisible, endAt, endPen);

  // The same after a clear in each blank colour of the frame.
  if (caps.backgroundErase && !caps.clear.empty()) {
    for (TermColor x : colours) {
      std::vector<TermCell> blank(after.size(), TermCell{U' ', 0, x, false});
      for (std::size_t p = 0; p < search.pens_.size(); ++p) {
        const Pen& pen = search.pens_[p];
        if (!pen.known || pen.bg != x) continue;
        const long clear = search.sgr(initial, pen) + static_cast<long>(caps.clear.size());
        Position at;
        Pen penAfter;
        std::map<std::tuple<int, int, bool, int>, long> cleared{
            {std::make_tuple(1, 1, false, static_cast<int>(p)), clear}};
        const long total = search.frame(blank, after, cleared, cursorRow, cursorColumn,
                                        cursorVisible, at, penAfter);
        if (total < best) best = total, endAt = at, endPen = penAfter;
      }
    }
  }
  state.row = endAt.row;
  state.column = endAt.column;
  state.pending = endAt.pending;
  state.penKnown = endPen.known;
  state.fg = endPen.fg;
  state.bg = endPen.bg;
  state.blink = endPen.blink;
  return best;
}

}  // namespace kestrun::bench
