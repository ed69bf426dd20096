#include "platform/linux/graphics_cells.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/font.h"

namespace kestrun::platform {

namespace {

constexpr int kW = Screen::kCellWidth;
constexpr int kH = Screen::kCellHeight;
constexpr int kHalfW = kW / 2;
constexpr int kHalfH = kH / 2;
constexpr int kEighthW = (kW + 4) / 8;  // 1 pixel column
constexpr int kEighthH = (kH + 4) / 8;  // 2 pixel rows, the nearest to 14 / 8

// A block element as a predicate on the cell's pixel (x 0..7, y 0..13): true where the
// element is drawn in the foreground.
struct Block {
  char32_t ch;
  bool (*covers)(int x, int y);
};

constexpr bool upperLeft(int x, int y) { return x < kHalfW && y < kHalfH; }
constexpr bool upperRight(int x, int y) { return x >= kHalfW && y < kHalfH; }
constexpr bool lowerLeft(int x, int y) { return x < kHalfW && y >= kHalfH; }
constexpr bool lowerRight(int x, int y) { return x >= kHalfW && y >= kHalfH; }

// Listed plainest first: of two that fit equally well, the earlier is taken.
constexpr std::array<Block, 17> kBlocks{{
    {0x2588, [](int, int) { return true; }},                                   // full block
    {0x2580, [](int, int y) { return y < kHalfH; }},                           // upper half
    {0x2584, [](int, int y) { return y >= kHalfH; }},                          // lower half
    {0x258C, [](int x, int) { return x < kHalfW; }},                           // left half
    {0x2590, [](int x, int) { return x >= kHalfW; }},                          // right half
    {0x2581, [](int, int y) { return y >= kH - kEighthH; }},                     // lower eighth
    {0x258F, [](int x, int) { return x < kEighthW; }},                           // left eighth
    {0x2598, [](int x, int y) { return upperLeft(x, y); }},
    {0x259D, [](int x, int y) { return upperRight(x, y); }},
    {0x2596, [](int x, int y) { return lowerLeft(x, y); }},
    {0x2597, [](int x, int y) { return lowerRight(x, y); }},
    {0x259A, [](int x, int y) { return upperLeft(x, y) || lowerRight(x, y); }},
    {0x259E, [](int x, int y) { return upperRight(x, y) || lowerLeft(x, y); }},
    {0x2599, [](int x, int y) { return !upperRight(x, y); }},
    {0x259B, [](int x, int y) { return !lowerRight(x, y); }},
    {0x259C, [](int x, int y) { return !lowerLeft(x, y); }},
    {0x259F, [](int x, int y) { return !upperLeft(x, y); }},
}};

// The cell's pixels as EGA colours: attributes that show the same colour look the same.
using CellColors = std::array<std::array<std::uint8_t, kW>, kH>;

// The one colour of the pixels where `inside` says so, and the one of the others; false when
// either part has two colours.
bool twoColors(const CellColors& colors, const std::array<std::uint8_t, kH>& glyph,
               int& fg, int& bg) {
  fg = -1;
  bg = -1;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int& part = (glyph[y] & (0x80 >> x)) ? fg : bg;
      if (part < 0) part = colors[y][x];
      if (part != colors[y][x]) return false;
    }
  }
  return true;
}

}  // namespace

TerminalCell graphicsCell(const Screen& screen, int row, int column) {
  CellColors colors{};
  const int left = (column - 1) * kW;
  const int top = (row - 1) * kH;
  bool uniform = true;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      colors[y][x] = screen.palette[screen.pixel(left + x, top + y) & 0x0F] & 0x3F;
      uniform = uniform && colors[y][x] == colors[0][0];
    }
  }
  if (uniform) {
    const Rgb color = egaColor(colors[0][0]);
    return {U' ', color, color};
  }

  const std::uint8_t hint = screen.cell(row, column).ch;
  int fg, bg;
  if (twoColors(colors, glyph8x14(hint), fg, bg) && fg >= 0 && bg >= 0) {
    return {kCp437[hint], egaColor(fg), egaColor(bg)};
  }

  // Each shape is best drawn in the commonest colour of its part over the commonest of the
  // rest; the shape with the fewest pixels off wins. Of two that fit equally well (a shape and
  // its complement in swapped colours) the one with the screen's background colour as its
  // background is taken, so that what is drawn on the background stays the foreground.
  const int screenBackground = screen.palette[0] & 0x3F;
  const Block* best = nullptr;
  int bestCost = kW * kH + 1;
  int bestFg = 0, bestBg = 0;
  for (const Block& block : kBlocks) {
    std::array<int, 64> in{}, out{};
    int inCount = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (block.covers(x, y)) {
          ++in[colors[y][x]];
          ++inCount;
        } else {
          ++out[colors[y][x]];
        }
      }
    }
    int topIn = 0, topOut = 0;
    for (int c = 1; c < 64; ++c) {
      if (in[c] > in[topIn]) topIn = c;
      if (out[c] > out[topOut]) topOut = c;
    }
    if (inCount == kW * kH) topOut = topIn;
    const int cost = (inCount - in[topIn]) + (kW * kH - inCount - out[topOut]);
    const bool onBackground = topOut == screenBackground && bestBg != screenBackground;
    if (cost < bestCost || (cost == bestCost && onBackground)) {
      best = &block;
      bestCost = cost;
      bestFg = topIn;
      bestBg = topOut;
    }
  }
  return {best->ch, egaColor(bestFg), egaColor(bestBg)};
}

}  // namespace kestrun::platform
