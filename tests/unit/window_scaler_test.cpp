#include "platform/picture/window_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kestrun::platform {
namespace {

struct PlaceCase {
  int pictureW, pictureH, windowW, windowH;
  Placement expected;
};

TEST(WindowScaler, PictureStandsAtFourToThreeByWholeFactorsWhereTheWindowAllows) {
  const PlaceCase cases[] = {
      // Whole factors 3 x 4: 2160x1600 is 4:3 within 1.3%, 1920x1400 within 2.9%.
      {720, 400, 2160, 1600, {{0, 0, 2160, 1600}, 3, 4}},
      {640, 350, 1920, 1400, {{0, 0, 1920, 1400}, 3, 4}},
      {640, 350, 2560, 1440, {{320, 20, 1920, 1400}, 3, 4}},
      // Too little of the window filled by the whole factors: smooth, 4:3, centred.
      {640, 350, 2160, 1600, {{13, 0, 2133, 1600}, 0, 0}},
      {640, 350, 3840, 2160, {{480, 0, 2880, 2160}, 0, 0}},
      // No whole factors fit.
      {720, 400, 960, 720, {{0, 0, 960, 720}, 0, 0}},
      {720, 400, 1000, 720, {{20, 0, 960, 720}, 0, 0}},
      {720, 400, 960, 900, {{0, 90, 960, 720}, 0, 0}},
      {640, 350, 100, 50, {{16, 0, 67, 50}, 0, 0}},
      {640, 350, 0, 0, {{0, 0, 1, 1}, 0, 0}},
  };
  for (const PlaceCase& c : cases) {
    const Placement p = placePicture(c.pictureW, c.pictureH, c.windowW, c.windowH);
    EXPECT_EQ(p, c.expected) << c.pictureW << "x" << c.pictureH << " in " << c.windowW << "x"
                             << c.windowH << ": " << p.rect.x << "," << p.rect.y << " "
                             << p.rect.width << "x" << p.rect.height << " factors " << p.factorX
                             << "," << p.factorY;
  }
}

// A picture of distinct colours: every pixel tells where it came from.
Picture pattern(int width, int height) {
  Picture p{width, height, std::vector<Rgb>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      p.pixels[y * width + x] = Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                    static_cast<std::uint8_t>((x >> 8) | (y >> 8) << 4)};
    }
  }
  return p;
}

struct Window {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Window(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 1) {}
  std::uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};

TEST(WindowScaler, WholeFactorsRepeatEveryPixelExactlyOnBlack) {
  const Picture picture = pattern(640, 350);
  const Scaler scaler(640, 350, 2000, 1500);
  ASSERT_EQ(scaler.placement(), (Placement{{40, 50, 1920, 1400}, 3, 4}));
  Window window(2000, 1500);
  const PixelPacking packing;
  scaler.draw(picture, {0, 0, 2000, 1500}, window.pixels.data(), window.width, packing);
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const bool inside = x >= 40 && x < 1960 && y >= 50 && y < 1450;
      const std::uint32_t expected =
          inside ? packing.pack(picture.at((x - 40) / 3, (y - 50) / 4)) : 0;
      ASSERT_EQ(window.at(x, y), expected) << x << "," << y;
    }
  }
}

// Smooth scaling blends only across the edges between picture pixels, never more than one
// window pixel wide: flat areas stay exactly their colour.
TEST(WindowScaler, SmoothScalingBlendsAtMostOnePixelAtEachEdge) {
  Picture picture{720, 400, std::vector<Rgb>(720 * 400, Rgb{0, 0, 0xAA})};
  for (int y = 0; y < 400; ++y) {
    for (int x = 9; x < 18; ++x) picture.pixels[y * 720 + x] = Rgb{0xFF, 0xFF, 0x55};
  }
  for (const auto& [w, h] :
       std::vector<std::pair<int, int>>{{960, 720}, {1600, 1200}, {500, 375}}) {
    const Scaler scaler(720, 400, w, h);
    ASSERT_EQ(scaler.placement().factorX, 0);
    Window window(w, h);
    const PixelPacking packing;
    scaler.draw(picture, {0, 0, w, h}, window.pixels.data(), w, packing);
    const std::uint32_t blue = packing.pack({0, 0, 0xAA}),
                        yellow = packing.pack({0xFF, 0xFF, 0x55});
    int blended = 0, yellows = 0;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = window.at(x, h / 2);
      if (p == yellow) ++yellows;
      else if (p != blue) ++blended;
    }
    EXPECT_LE(blended, 2) << w << "x" << h;
    // Nine picture pixels of yellow cover about nine times the horizontal factor.
    const double expectedYellow = 9.0 * w / 720;
    EXPECT_NEAR(yellows + blended / 2.0, expectedYellow, 1.0) << w << "x" << h;
  }
}

// Redrawing only the window pixels of a changed picture area gives the same window as
// drawing everything again, scaled by whole factors or smoothly.
TEST(WindowScaler, RedrawingTheWindowRectOfAChangeMatchesAWholeRedraw) {
  for (const auto& [w, h] :
       std::vector<std::pair<int, int>>{{2160, 1600}, {1000, 760}, {700, 500}}) {
    Picture picture = pattern(720, 400);
    const Scaler scaler(720, 400, w, h);
    const PixelPacking packing{0, 8, 16, 0xFF000000u};
    Window window(w, h);
    scaler.draw(picture, {0, 0, w, h}, window.pixels.data(), w, packing);

    const PictureRect changed{9 * 79, 16 * 24, 9, 16};  // the last cell of row 25
    for (int y = changed.y; y < changed.y + changed.height; ++y) {
      for (int x = changed.x; x < changed.x + changed.width; ++x) {
        picture.pixels[y * 720 + x] = Rgb{0xFF, 0x00, 0xFF};
      }
    }
    const PictureRect area = scaler.windowRect(changed);
    ASSERT_GT(area.width, 0);
    scaler.draw(picture, area, window.pixels.data(), w, packing);

    Window fresh(w, h);
    scaler.draw(picture, {0, 0, w, h}, fresh.pixels.data(), w, packing);
    EXPECT_EQ(window.pixels, fresh.pixels) << w << "x" << h;
    // The area is no larger than the change needs: a cell and a pixel of blending around it.
    EXPECT_LE(area.width, 9 * w / 720 + 3);
    EXPECT_LE(area.height, 16 * h / 400 + 3);
  }
}

}  // namespace
}  // namespace kestrun::platform
