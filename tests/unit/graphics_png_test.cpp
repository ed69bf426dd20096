#include "platform/picture/png_screenshot.h"

#include <png.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/font.h"
#include "support/temp_files.h"

namespace kestrun::platform {
namespace {

namespace fs = std::filesystem;

class ScreenPng : public ::testing::Test {
 protected:
  // Writes the screen and reads the file back with libpng.
  std::vector<Rgb> roundTrip(const Screen& screen, TextCells cells = TextCells::Ega8x14,
                             unsigned width = 640, unsigned height = 350) {
    const std::string path = (dir / "screen.png").string();
    EXPECT_TRUE(writeScreenPng(screen, path, cells));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    image.format = PNG_FORMAT_RGB;
    std::vector<Rgb> pixels(width * height, Rgb{1, 2, 3});
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), width * 3, nullptr))
        << image.message;
    return pixels;
  }

  static Rgb at(const std::vector<Rgb>& p, int x, int y) { return p[y * 640 + x]; }

  kestrun::testing::TempDirectory folder;
  const fs::path& dir = folder.path();
};

constexpr Rgb kBlack{0x00, 0x00, 0x00};
constexpr Rgb kBlue{0x00, 0x00, 0xAA};
constexpr Rgb kLightGrey{0xAA, 0xAA, 0xAA};
constexpr Rgb kDarkGrey{0x55, 0x55, 0x55};
constexpr Rgb kYellow{0xFF, 0xFF, 0x55};
constexpr Rgb kLightRed{0xFF, 0x55, 0x55};

// A pixel of the glyph and one beside it, in cell coordinates.
void glyphPixels(std::uint8_t ch, int& onX, int& onY, int& offX, int& offY) {
  const auto& g = glyph8x14(ch);
  onX = onY = offX = offY = -1;
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool on = g[y] & (0x80 >> x);
      if (on && onX < 0) onX = x, onY = y;
      if (!on && offX < 0) offX = x, offY = y;
    }
  }
  ASSERT_GE(onX, 0);
  ASSERT_GE(offX, 0);
}

TEST_F(ScreenPng, TextScreenCellsInTheirColoursBlinkingInTheVisiblePhase) {
  Screen screen;
  screen.cell(1, 1) = Cell{'A', 0x1E};   // yellow on blue
  screen.cell(2, 80) = Cell{'X', 0x9C};  // blinking light red on blue
  const auto p = roundTrip(screen);

  int onX, onY, offX, offY;
  glyphPixels('A', onX, onY, offX, offY);
  EXPECT_EQ(at(p, onX, onY), kYellow);
  EXPECT_EQ(at(p, offX, offY), kBlue);
  glyphPixels('X', onX, onY, offX, offY);
  EXPECT_EQ(at(p, 632 + onX, 14 + onY), kLightRed);
  EXPECT_EQ(at(p, 632 + offX, 14 + offY), kBlue);
  EXPECT_EQ(at(p, 320, 200), kBlack);  // blank cells in attribute 7
  EXPECT_EQ(at(p, 639, 349), kBlack);
}

TEST_F(ScreenPng, TextCursorIsAnUnderlineOrInInsertModeTheLowerHalf) {
  Screen screen;
  screen.cell(3, 5) = Cell{' ', 0x1E};
  screen.cursor.visible = true;
  screen.cursor.row = 3;
  screen.cursor.column = 5;
  const int x = 4 * 8 + 3, y = 2 * 14;
  auto p = roundTrip(screen);
  EXPECT_EQ(at(p, x, y + 11), kBlue);
  EXPECT_EQ(at(p, x, y + 12), kYellow);
  EXPECT_EQ(at(p, x, y + 13), kYellow);

  screen.cursor.insert = true;
  p = roundTrip(screen);
  EXPECT_EQ(at(p, x, y + 6), kBlue);
  EXPECT_EQ(at(p, x, y + 7), kYellow);

  screen.cursor.visible = false;
  p = roundTrip(screen);
  EXPECT_EQ(at(p, x, y + 13), kBlue);
}

TEST_F(ScreenPng, GraphicsPixelsThroughThePaletteWithTheCursorByExclusiveOr) {
  Screen screen;
  screen.mode = ScreenMode::Graphics;
  screen.palette[0] = 7;  // the background colour call
  screen.pixel(600, 250) = 8;
  screen.pixel(520, 10) = 1;
  screen.pixel(0, 0) = 15;
  screen.palette[15] = 0;  // a reloaded entry shows its new colour
  screen.foreground = 1;
  screen.cursor.visible = true;
  screen.cursor.row = 20;
  screen.cursor.column = 25;
  screen.pixel(192, 266) = 1;  // inside the cursor cell: blue ^ 1 = background
  auto p = roundTrip(screen);
  EXPECT_EQ(at(p, 600, 250), kDarkGrey);
  EXPECT_EQ(at(p, 601, 250), kLightGrey);
  EXPECT_EQ(at(p, 520, 10), kBlue);
  EXPECT_EQ(at(p, 0, 0), kBlack);
  EXPECT_EQ(at(p, 192, 266), kLightGrey);
  EXPECT_EQ(at(p, 199, 279), kBlue);
  EXPECT_EQ(at(p, 200, 279), kLightGrey);

  screen.cursor.insert = true;
  p = roundTrip(screen);
  EXPECT_EQ(at(p, 192, 266), kBlue);  // upper half untouched
  EXPECT_EQ(at(p, 195, 272), kLightGrey);
  EXPECT_EQ(at(p, 195, 273), kBlue);  // lower half inverted
}

// A run in the window saves the text screen as the window shows it, 720x400 in 9x16 cells;
// the graphics screen stays 640x350.
TEST_F(ScreenPng, WindowPicturesOfTheTextScreenAreNineBySixteenCells) {
  Screen screen;
  screen.cell(25, 80) = Cell{0xDB, 0x0E};  // a full block, yellow
  const auto text = roundTrip(screen, TextCells::Vga9x16, 720, 400);
  EXPECT_EQ(text[399 * 720 + 719], kYellow);  // its ninth column repeats the eighth
  EXPECT_EQ(text[384 * 720 + 711], kYellow);
  EXPECT_EQ(text[383 * 720 + 711], kBlack);
  screen.mode = ScreenMode::Graphics;
  (void)roundTrip(screen, TextCells::Vga9x16, 640, 350);
}

TEST_F(ScreenPng, UnwritablePathsFailAndLeaveNothing) {
  Screen screen;
  EXPECT_FALSE(writeScreenPng(screen, (dir / "missing" / "x.png").string()));
  fs::create_directory(dir / "taken.png");
  EXPECT_FALSE(writeScreenPng(screen, (dir / "taken.png").string()));
  EXPECT_TRUE(fs::is_directory(dir / "taken.png"));
  EXPECT_FALSE(fs::exists(dir / "taken.png.part"));
}

}  // namespace
}  // namespace kestrun::platform
