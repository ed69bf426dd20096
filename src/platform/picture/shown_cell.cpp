#include "platform/picture/shown_cell.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/font.h"

namespace kestrun::platform {

namespace {

constexpr int kW = Screen::kCellWidth;
constexpr int kH = Screen::kCellHeight;

// Every block element below is a union of these nine parts of the cell: the columns split
// at 1 (the left eighth) and 4 (the halves), the pixel rows at 7 (the halves) and 12 (the
// lower eighth, two rows: the nearest to 14 / 8).
constexpr int columnPart(int x) { return x < 1 ? 0 : x < kW / 2 ? 1 : 2; }
constexpr int rowPart(int y) { return y < kH / 2 ? 0 : y < kH - 2 ? 1 : 2; }
constexpr int part(int x, int y) { return rowPart(y) * 3 + columnPart(x); }

constexpr std::uint16_t partsWhere(bool (*covers)(int x, int y)) {
  std::uint16_t parts = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (covers(x, y)) parts = static_cast<std::uint16_t>(parts | (1u << part(x, y)));
    }
  }
  return parts;
}

constexpr bool upperLeft(int x, int y) { return x < kW / 2 && y < kH / 2; }
constexpr bool upperRight(int x, int y) { return x >= kW / 2 && y < kH / 2; }
constexpr bool lowerLeft(int x, int y) { return x < kW / 2 && y >= kH / 2; }
constexpr bool lowerRight(int x, int y) { return x >= kW / 2 && y >= kH / 2; }

struct Block {
  char32_t ch;
  std::uint16_t parts;  // drawn in the foreground
};

// Listed plainest first: of two that fit equally well, the earlier is taken.
// clang-format off
constexpr std::array<Block, 17> kBlocks{{
    {0x2588, partsWhere([](int, int) { return true; })},            // full block
    {0x2580, partsWhere([](int, int y) { return y < kH / 2; })},    // upper half
    {0x2584, partsWhere([](int, int y) { return y >= kH / 2; })},   // lower half
    {0x258C, partsWhere([](int x, int) { return x < kW / 2; })},    // left half
    {0x2590, partsWhere([](int x, int) { return x >= kW / 2; })},   // right half
    {0x2581, partsWhere([](int, int y) { return y >= kH - 2; })},   // lower eighth
    {0x258F, partsWhere([](int x, int) { return x < 1; })},         // left eighth
    {0x2598, partsWhere(upperLeft)},
    {0x259D, partsWhere(upperRight)},
    {0x2596, partsWhere(lowerLeft)},
    {0x2597, partsWhere(lowerRight)},
    {0x259A, partsWhere([](int x, int y) { return upperLeft(x, y) || lowerRight(x, y); })},
    {0x259E, partsWhere([](int x, int y) { return upperRight(x, y) || lowerLeft(x, y); })},
    {0x2599, partsWhere([](int x, int y) { return !upperRight(x, y); })},
    {0x259B, partsWhere([](int x, int y) { return !lowerRight(x, y); })},
    {0x259C, partsWhere([](int x, int y) { return !lowerLeft(x, y); })},
    {0x259F, partsWhere([](int x, int y) { return !upperLeft(x, y); })},
}};
// clang-format on

// The cell's pixels as EGA colours: attributes that show the same colour look the same.
using CellColors = std::array<std::array<std::uint8_t, kW>, kH>;

// The one colour of the glyph's pixels and the one of the others; false when either part
// has two colours or none.
bool twoColors(const CellColors& colors, const std::array<std::uint8_t, kH>& glyph, int& fg,
               int& bg) {
  fg = -1;
  bg = -1;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int& side = (glyph[y] & (0x80 >> x)) ? fg : bg;
      if (side < 0) side = colors[y][x];
      if (side != colors[y][x]) return false;
    }
  }
  return fg >= 0 && bg >= 0;
}

ShownCell textCell(const Screen& screen, int row, int column) {
  const Cell& cell = screen.cell(row, column);
  ShownCell shown;
  shown.ch = cell.ch == 255 ? U' ' : kCp437[cell.ch];
  shown.foreground = textColor(cell.attr & 15);
  shown.background = textColor((cell.attr >> 4) & 7);
  shown.blink = (cell.attr & 0x80) != 0;
  return shown;
}

ShownCell closestBlock(const Screen& screen, const CellColors& colors) {
  // The colours of the cell (at most one for each of the 16 attributes), and how many pixels
  // of each lie in each part.
  std::array<std::uint8_t, 16> distinct{};
  int kinds = 0;
  std::array<std::array<int, 9>, 16> counts{};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t color = colors[y][x];
      int k = 0;
      while (k < kinds && distinct[k] != color) ++k;
      if (k == kinds) distinct[kinds++] = color;
      ++counts[k][part(x, y)];
    }
  }
  std::array<int, 16> order{};
  for (int k = 0; k < kinds; ++k) order[k] = k;
  std::sort(order.begin(), order.begin() + kinds,
            [&distinct](int a, int b) { return distinct[a] < distinct[b]; });

  // Each shape is best drawn in the commonest colour of its part over the commonest of the
  // rest; the shape with the fewest pixels off wins. Of two that fit equally well (a shape and
  // its complement in swapped colours) the one with the screen's background colour as its
  // background is taken, so that what is drawn on the background stays the foreground.
  const int screenBackground = screen.palette[0] & 0x3F;
  const Block* best = nullptr;
  int bestCost = kW * kH + 1;
  int bestFg = 0, bestBg = 0;
  for (const Block& block : kBlocks) {
    int inTotal = 0, outTotal = 0;
    int topIn = -1, topInCount = -1, topOut = -1, topOutCount = -1;
    for (int i = 0; i < kinds; ++i) {
      const int k = order[i];
      int in = 0, out = 0;
      for (int p = 0; p < 9; ++p) ((block.parts >> p) & 1 ? in : out) += counts[k][p];
      inTotal += in;
      outTotal += out;
      if (in > topInCount) topIn = distinct[k], topInCount = in;
      if (out > topOutCount) topOut = distinct[k], topOutCount = out;
    }
    if (outTotal == 0) topOut = topIn;
    const int cost = (inTotal - topInCount) + (outTotal - topOutCount);
    const bool onBackground = topOut == screenBackground && bestBg != screenBackground;
    if (cost < bestCost || (cost == bestCost && onBackground)) {
      best = &block;
      bestCost = cost;
      bestFg = topIn;
      bestBg = topOut;
    }
  }
  return ShownCell{best->ch, egaColor(bestFg), egaColor(bestBg), false};
}

ShownCell graphicsCell(const Screen& screen, int row, int column) {
  CellColors colors{};
  const int left = (column - 1) * kW;
  const int top = (row - 1) * kH;
  bool uniform = true;
  for (int y = 0; y < kH; ++y) {
    const std::uint8_t* line =
        &screen.pixels[static_cast<std::size_t>((top + y) * Screen::kWidth + left)];
    for (int x = 0; x < kW; ++x) {
      colors[y][x] = screen.palette[line[x] & 0x0F] & 0x3F;
      uniform = uniform && colors[y][x] == colors[0][0];
    }
  }
  if (uniform) {
    const Rgb color = egaColor(colors[0][0]);
    return ShownCell{U' ', color, color, false};
  }
  const std::uint8_t hint = screen.cell(row, column).ch;
  int fg, bg;
  if (twoColors(colors, glyph8x14(hint), fg, bg)) {
    return ShownCell{kCp437[hint], egaColor(fg), egaColor(bg), false};
  }
  return closestBlock(screen, colors);
}

}  // namespace

ShownCell shownCell(const Screen& screen, int row, int column) {
  return screen.graphics() ? graphicsCell(screen, row, column) : textCell(screen, row, column);
}

}  // namespace kestrun::platform
