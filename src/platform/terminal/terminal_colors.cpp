/*
 * Maps an RGB colour to what a terminal of a given depth takes: packed 24-bit, or the index of the
 * closest palette entry by squared RGB distance.
 */
#include "platform/terminal/terminal_colors.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kestrun::platform {

namespace {

// Squares suffice for comparing; the largest sum, 195075, fits an int.
int distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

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
  // Adding 5 rounds to the nearest step: average 128 gives 12, grey 128. The clamp holds 255 at
  // step 23, grey 238.
  const int step = std::clamp((average - 8 + 5) / 10, 0, 23);
  const auto grey = static_cast<std::uint8_t>(8 + 10 * step);
  // On a tie the cube wins, so pure red gives 16 + 36 * 5 = 196.
  if (distance(color, Rgb{grey, grey, grey}) < distance(color, cube)) return 232 + step;
  return 16 + 36 * r + 6 * g + b;
}

int nearest16(Rgb color) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    // Equal distances keep the lower index.
    if (distance(color, textColor(i)) < distance(color, textColor(best))) best = i;
  }
  return best;
}

TermColor terminalColor(Rgb color, ColorDepth depth) {
  switch (depth) {
    case ColorDepth::TrueColor:
      // The top byte stays 0, so no colour equals kTerminalDefault.
      return static_cast<TermColor>(color.r) << 16 | static_cast<TermColor>(color.g) << 8 | color.b;
    case ColorDepth::Palette256:
      return static_cast<TermColor>(nearest256(color));
    case ColorDepth::Sixteen:
      return static_cast<TermColor>(nearest16(color));
  }
  return 0;
}

}  // namespace kestrun::platform
