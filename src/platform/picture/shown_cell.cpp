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

// The cell's pixels as colour numbers: on the graphics screen EGA colours (attributes that
// show the same colour look the same), on the text screen the attribute's colours.
using CellColors = std::array<std::array<std::uint8_t, kW>, kH>;

// Code page 437's line-drawing characters (179 to 218) in their single-line forms.
constexpr std::array<std::uint8_t, 40> kSingleLine{
    179, 180, 180, 180, 191, 191, 180, 179, 191, 217, 217, 217, 191, 192,
    193, 194, 195, 196, 197, 195, 195, 192, 218, 193, 194, 195, 196, 197,
    193, 193, 194, 194, 192, 192, 218, 218, 197, 197, 217, 218};
static_assert(kSingleLine[205 - 179] == 196 && kSingleLine[201 - 179] == 218 &&
              kSingleLine[188 - 179] == 217);

constexpr bool isLineDrawing(std::uint8_t byte) { return byte >= 179 && byte <= 218; }
// The shades and the block elements of code page 437.
constexpr bool isBlock(std::uint8_t byte) {
  return (byte >= 176 && byte <= 178) || (byte >= 219 && byte <= 223);
}

// The pixels of a character in two colours.
CellColors glyphColors(std::uint8_t byte, std::uint8_t fg, std::uint8_t bg) {
  CellColors colors{};
  const auto& glyph = glyph8x14(byte);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) colors[y][x] = (glyph[y] & (0x80 >> x)) ? fg : bg;
  }
  return colors;
}

// A block element in two colour numbers.
struct BlockChoice {
  char32_t ch;
  int fg;
  int bg;
};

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

BlockChoice closestBlock(const CellColors& colors, int screenBackground, std::uint32_t blocks);

// The character of code page 437 as the repertoire shows it in its cell, whose pixels are
// the character's in the colour numbers `fg` over `bg` (`color` turns one into RGB).
ShownCell inRepertoire(std::uint8_t byte, int fg, int bg, bool blink, Rgb (*color)(int),
                       const Repertoire& repertoire) {
  const auto shown = [&](char32_t ch) { return ShownCell{ch, color(fg), color(bg), blink}; };
  if (repertoire.everything || repertoire.cp437[byte] || byte == 0 || byte == 32 || byte == 255) {
    return shown(byte == 255 ? U' ' : kCp437[byte]);
  }
  if (isLineDrawing(byte)) {
    const std::uint8_t single = kSingleLine[static_cast<std::size_t>(byte - 179)];
    if (repertoire.cp437[single]) return shown(kCp437[single]);
    return shown(single == 179 ? U'|' : single == 196 ? U'-' : U'+');
  }
  if (isBlock(byte)) {
    const BlockChoice block = closestBlock(
        glyphColors(byte, static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)), bg,
        repertoire.blocks);
    return ShownCell{block.ch, color(block.fg), color(block.bg), blink};
  }
  return shown(U'?');
}

Rgb textColorOf(int attribute) { return textColor(static_cast<std::uint8_t>(attribute)); }
Rgb egaColorOf(int color) { return egaColor(static_cast<std::uint8_t>(color)); }

ShownCell textCell(const Screen& screen, int row, int column, const Repertoire& repertoire) {
  const Cell& cell = screen.cell(row, column);
  return inRepertoire(cell.ch, cell.attr & 15, (cell.attr >> 4) & 7, (cell.attr & 0x80) != 0,
                      textColorOf, repertoire);
}

BlockChoice closestBlock(const CellColors& colors, int screenBackground, std::uint32_t blocks) {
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
  const Block* best = nullptr;
  int bestCost = kW * kH + 1;
  int bestFg = 0, bestBg = 0;
  for (std::size_t n = 0; n < kBlocks.size(); ++n) {
    if (((blocks >> n) & 1) == 0) continue;
    const Block& block = kBlocks[n];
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
  return BlockChoice{best->ch, bestFg, bestBg};
}

ShownCell graphicsCell(const Screen& screen, int row, int column, const Repertoire& repertoire) {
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
  const int screenBackground = screen.palette[0] & 0x3F;
  if (twoColors(colors, glyph8x14(hint), fg, bg)) {
    return inRepertoire(hint, fg, bg, false, egaColorOf, repertoire);
  }
  const BlockChoice block = closestBlock(colors, screenBackground, repertoire.blocks);
  return ShownCell{block.ch, egaColor(static_cast<std::uint8_t>(block.fg)),
                   egaColor(static_cast<std::uint8_t>(block.bg)), false};
}

}  // namespace

Repertoire repertoireOf(const std::function<bool(char32_t)>& shows) {
  Repertoire repertoire;
  repertoire.everything = false;
  for (int byte = 1; byte < 256; ++byte) {
    repertoire.cp437[static_cast<std::size_t>(byte)] =
        shows(kCp437[static_cast<std::size_t>(byte)]);
  }
  repertoire.blocks = 1;  // the full block: a blank in the foreground colour
  for (std::size_t n = 1; n < kBlocks.size(); ++n) {
    if (shows(kBlocks[n].ch)) repertoire.blocks |= 1u << n;
  }
  repertoire.everything = std::all_of(repertoire.cp437.begin() + 1, repertoire.cp437.end(),
                                      [](bool shown) { return shown; }) &&
                          repertoire.blocks == (1u << kBlocks.size()) - 1;
  return repertoire;
}

ShownCell shownCell(const Screen& screen, int row, int column, const Repertoire& repertoire) {
  return screen.graphics() ? graphicsCell(screen, row, column, repertoire)
                           : textCell(screen, row, column, repertoire);
}

}  // namespace kestrun::platform
