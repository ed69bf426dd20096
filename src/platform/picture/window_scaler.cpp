/*
 * Fits a picture into a window and draws it there, centred between black bars. placePicture
 * chooses the rectangle and, where they suit, whole-number factors; samples() then works out, for
 * each shown column and row, which one or two picture pixels it takes and in what proportion.
 * draw() and windowRect() read these tables, so a Scaler holds for one picture size and one window
 * size, and another size needs a new one.
 */
#include "platform/picture/window_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kestrun::platform {

namespace {

// How far a picture of whole-number factors may stray from 4:3, and how much of the 4:3
// picture's height it must fill to be preferred to it.
constexpr double kShapeTolerance = 0.03;
constexpr double kLeastFill = 0.9;

// `weight` runs from 0 (all a) to 256 (all b), and the 128 rounds to nearest: 0 and 255 at weight
// 128 give 128.
std::uint8_t mix(std::uint8_t a, std::uint8_t b, int weight) {
  return static_cast<std::uint8_t>((a * (256 - weight) + b * weight + 128) >> 8);
}

Rgb mix(Rgb a, Rgb b, int weight) {
  if (weight == 0) return a;
  return Rgb{mix(a.r, b.r, weight), mix(a.g, b.g, weight), mix(a.b, b.b, weight)};
}

}  // namespace

// Prefers whole-number factors, which need no blending, to the exact 4:3 shape. A 720x400 picture
// in a 2560x1600 window gets factors 3 and 4: 2160x1600, starting at x 200.
Placement placePicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight) {
  // An empty window counts as one pixel, which keeps the shown lengths that samples() divides by
  // above zero.
  const int w = std::max(1, windowWidth);
  const int h = std::max(1, windowHeight);
  // The largest 4:3 rectangle in the window.
  int shownWidth, shownHeight;
  // Cross-multiplied to compare w / h with 4 / 3 in whole numbers; a wider window is limited by
  // its height.
  if (static_cast<long>(w) * 3 >= static_cast<long>(h) * 4) {
    shownHeight = h;
    shownWidth = std::max(1, static_cast<int>(std::lround(h * 4.0 / 3.0)));
  } else {
    shownWidth = w;
    shownHeight = std::max(1, static_cast<int>(std::lround(w * 3.0 / 4.0)));
  }

  Placement placement;
  long bestArea = 0;
  for (int a = 1; a * pictureWidth <= w; ++a) {
    for (int b = 1; b * pictureHeight <= h; ++b) {
      // The shape relative to 4:3, where 1.0 is exact: 2160x1600 gives 1.0125, within the
      // tolerance.
      const double shape =
          static_cast<double>(a * pictureWidth) / (b * pictureHeight) / (4.0 / 3.0);
      if (std::abs(shape - 1.0) > kShapeTolerance) continue;
      const long area = static_cast<long>(a) * b;
      if (area > bestArea) {
        bestArea = area;
        placement.factorX = a;
        placement.factorY = b;
      }
    }
  }
  if (bestArea > 0 && placement.factorY * pictureHeight >= kLeastFill * shownHeight) {
    shownWidth = placement.factorX * pictureWidth;
    shownHeight = placement.factorY * pictureHeight;
  } else {
    // Zero factors tell samples() to blend.
    placement.factorX = placement.factorY = 0;
  }
  placement.rect = {(w - shownWidth) / 2, (h - shownHeight) / 2, shownWidth, shownHeight};
  return placement;
}

Scaler::Scaler(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight)
    : placement_(placePicture(pictureWidth, pictureHeight, windowWidth, windowHeight)),
      windowWidth_(std::max(1, windowWidth)),
      windowHeight_(std::max(1, windowHeight)),
      columns_(samples(pictureWidth, placement_.rect.width, placement_.factorX)),
      rows_(samples(pictureHeight, placement_.rect.height, placement_.factorY)) {}

std::vector<Scaler::Sample> Scaler::samples(int pictureLength, int shownLength, int factor) {
  std::vector<Sample> result(static_cast<std::size_t>(shownLength));
  if (factor > 0) {
    // With factor 3, window pixels 0, 1 and 2 all take picture pixel 0, unblended.
    for (int d = 0; d < shownLength; ++d) result[d] = {d / factor, d / factor, 0};
    return result;
  }
  // Repeated by the whole part of the factor; each window pixel then takes the repeated
  // pixels it covers, in proportion. A window pixel covers at most two of them, so only the
  // one window pixel that straddles an edge is blended.
  const int repeat = std::max(1, shownLength / pictureLength);
  // For 400 rows shown on 1000, each row is repeated twice, giving 800, and a window pixel covers
  // a step of 0.8 repeated pixels.
  const int repeated = pictureLength * repeat;
  const double step = static_cast<double>(repeated) / shownLength;
  for (int d = 0; d < shownLength; ++d) {
    if (step > 1.0) {
      // A window smaller than the picture: the nearest two pixels, blended linearly.
      const double p = std::clamp((d + 0.5) * step - 0.5, 0.0, repeated - 1.0);
      const int i0 = static_cast<int>(p);
      const int i1 = std::min(i0 + 1, repeated - 1);
      result[d] = {i0, i1, static_cast<int>((p - i0) * 256.0)};
      continue;
    }
    const double begin = d * step;
    const double end = (d + 1) * step;
    const int i0 = std::min(static_cast<int>(begin), repeated - 1);
    const int first = i0 / repeat;
    const int second = std::min(i0 + 1, repeated - 1) / repeat;
    const double into = end - (i0 + 1);  // the part that lies in the next pixel
    // Two repeats of the same picture pixel need no blending. In the 400 to 1000 case, window
    // pixel 2 covers 1.6 to 2.4, half in row 0 and half in row 1, so its weight is 128.
    const int weight =
        first == second || into <= 0 ? 0 : static_cast<int>(std::lround(into / step * 256.0));
    result[d] = weight >= 256 ? Sample{second, second, 0} : Sample{first, second, weight};
  }
  return result;
}

// Finds the first and last window pixels that draw on picture pixels from..to-1. The second pixel
// of a sample counts only with a weight above zero, since otherwise it adds nothing. Without a
// match, first stays negative.
void Scaler::span(const std::vector<Sample>& samples, int from, int to, int& first, int& last) {
  first = -1;
  last = -2;
  for (int d = 0; d < static_cast<int>(samples.size()); ++d) {
    const Sample& s = samples[d];
    const bool uses =
        (s.first >= from && s.first < to) || (s.weight > 0 && s.second >= from && s.second < to);
    if (!uses) continue;
    if (first < 0) first = d;
    last = d;
  }
}

PictureRect Scaler::windowRect(PictureRect source) const {
  int x0, x1, y0, y1;
  span(columns_, source.x, source.x + source.width, x0, x1);
  span(rows_, source.y, source.y + source.height, y0, y1);
  // In a strong reduction some picture pixels fall between the samples, and a source made of such
  // pixels has no place in the window.
  if (x0 < 0 || y0 < 0) return {};
  return {placement_.rect.x + x0, placement_.rect.y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

// `area` is in window pixels and is cut to the window. The picture must have the size given to the
// constructor, because the tables index it directly, and the pitch counts 32-bit pixels, not
// bytes.
void Scaler::draw(const Picture& picture, PictureRect area, std::uint32_t* pixels,
                  int pitchInPixels, PixelPacking packing) const {
  const int x0 = std::max(0, area.x);
  const int y0 = std::max(0, area.y);
  const int x1 = std::min(windowWidth_, area.x + area.width);
  const int y1 = std::min(windowHeight_, area.y + area.height);
  const std::uint32_t black = packing.pack(Rgb{0, 0, 0});
  const PictureRect& shown = placement_.rect;
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* line = pixels + static_cast<std::size_t>(y) * pitchInPixels;
    const int py = y - shown.y;
    if (py < 0 || py >= shown.height) {
      std::fill(line + x0, line + x1, black);
      continue;
    }
    const Sample& row = rows_[py];
    const Rgb* top = &picture.pixels[static_cast<std::size_t>(row.first) * picture.width];
    const Rgb* bottom = &picture.pixels[static_cast<std::size_t>(row.second) * picture.width];
    for (int x = x0; x < x1; ++x) {
      const int px = x - shown.x;
      if (px < 0 || px >= shown.width) {
        line[x] = black;
        continue;
      }
      const Sample& column = columns_[px];
      // Blends across within the upper row first; the lower row is read and mixed in only when
      // this window row straddles two picture rows.
      Rgb c = mix(top[column.first], top[column.second], column.weight);
      if (row.weight > 0) {
        c = mix(c, mix(bottom[column.first], bottom[column.second], column.weight), row.weight);
      }
      line[x] = packing.pack(c);
    }
  }
}

}  // namespace kestrun::platform
