#pragma once

// Where the screen's picture stands in the window and how its pixels become window pixels.
//
// The picture is shown at the 4:3 shape of the monitor it was made for, centred on black.
// When the window is large enough for whole-number factors (each picture pixel a block of
// a x b window pixels) that keep that shape within 3% and fill at least 90% of the height
// the 4:3 picture would have, those are used and every pixel stays sharp. Otherwise the
// picture fills the largest 4:3 rectangle the window holds, scaled smoothly: pixels are
// repeated by the whole part of the factor and only the remainder is blended, so that edges
// stay as sharp as the size allows.

#include <cstdint>
#include <vector>

#include "platform/picture/screen_picture.h"

namespace kestrun::platform {

struct Placement {
  PictureRect rect;  // in the window
  int factorX = 0;   // whole-number factors; 0 when scaled smoothly
  int factorY = 0;
  bool operator==(const Placement&) const = default;
};

Placement placePicture(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

// How a 32-bit window pixel holds its colours.
struct PixelPacking {
  int redShift = 16;
  int greenShift = 8;
  int blueShift = 0;
  std::uint32_t alwaysSet = 0;  // an alpha channel, set opaque

  std::uint32_t pack(Rgb c) const {
    return static_cast<std::uint32_t>(c.r) << redShift |
           static_cast<std::uint32_t>(c.g) << greenShift |
           static_cast<std::uint32_t>(c.b) << blueShift | alwaysSet;
  }
};

class Scaler {
 public:
  Scaler() = default;
  Scaler(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

  // Where the picture stands (for the tests: the window draws through draw() alone).
  const Placement& placement() const { return placement_; }

  // The window pixels that show any of the picture pixels in `source`; empty when none.
  PictureRect windowRect(PictureRect source) const;

  // Writes the window pixels of `area` (window coordinates) into a 32-bit image of the
  // window's size: black outside the picture, the scaled picture inside it.
  void draw(const Picture& picture, PictureRect area, std::uint32_t* pixels, int pitchInPixels,
            PixelPacking packing) const;

 private:
  // For one window pixel along an axis: the two picture pixels it is made of, and the weight
  // of the second out of 256.
  struct Sample {
    int first;
    int second;
    int weight;
  };
  static std::vector<Sample> samples(int pictureLength, int shownLength, int factor);
  static void span(const std::vector<Sample>& samples, int from, int to, int& first, int& last);

  Placement placement_;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  std::vector<Sample> columns_;
  std::vector<Sample> rows_;
};

}  // namespace kestrun::platform
