#include "platform/linux/png_screenshot.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "platform/font.h"

namespace kestrun::platform {

namespace {

constexpr int kW = Screen::kWidth;
constexpr int kCellW = Screen::kCellWidth;
constexpr int kCellH = Screen::kCellHeight;

// The pixel rows of a cell that the cursor covers: the last two (an underline) or, in insert
// mode, the lower half.
int cursorTopRow(const Screen& screen, bool graphics) {
  if (screen.cursor.insert) return kCellH / 2;
  return graphics ? 0 : kCellH - 2;
}

// Where the cursor stands; the pending-wrap column 81 shows it on column 80.
void cursorCell(const Screen& screen, int& row, int& column) {
  row = std::clamp(screen.cursor.row, 1, Screen::kRows);
  column = std::clamp(screen.cursor.column, 1, Screen::kColumns);
}

void renderText(const Screen& screen, std::vector<Rgb>& out) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Cell& cell = screen.cell(row, column);
      const Rgb fg = textColor(cell.attr & 0x0F);
      const Rgb bg = textColor((cell.attr >> 4) & 0x07);
      const auto& glyph = glyph8x14(cell.ch);
      for (int y = 0; y < kCellH; ++y) {
        Rgb* line = &out[((row - 1) * kCellH + y) * kW + (column - 1) * kCellW];
        for (int x = 0; x < kCellW; ++x) line[x] = (glyph[y] & (0x80 >> x)) ? fg : bg;
      }
    }
  }
  if (!screen.cursor.visible) return;
  int row, column;
  cursorCell(screen, row, column);
  const Rgb fg = textColor(screen.cell(row, column).attr & 0x0F);
  for (int y = cursorTopRow(screen, false); y < kCellH; ++y) {
    Rgb* line = &out[((row - 1) * kCellH + y) * kW + (column - 1) * kCellW];
    std::fill(line, line + kCellW, fg);
  }
}

void renderGraphics(const Screen& screen, std::vector<Rgb>& out) {
  std::array<Rgb, 16> colors{};
  for (int a = 0; a < 16; ++a) colors[a] = egaColor(screen.palette[a] & 0x3F);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = colors[screen.pixels[i] & 0x0F];
  if (!screen.cursor.visible) return;
  int row, column;
  cursorCell(screen, row, column);
  for (int y = cursorTopRow(screen, true); y < kCellH; ++y) {
    const int at = ((row - 1) * kCellH + y) * kW + (column - 1) * kCellW;
    for (int x = 0; x < kCellW; ++x) {
      out[at + x] = colors[(screen.pixels[at + x] ^ screen.foreground) & 0x0F];
    }
  }
}

}  // namespace

std::vector<Rgb> renderScreen(const Screen& screen) {
  std::vector<Rgb> out(static_cast<std::size_t>(kW) * Screen::kHeight, Rgb{0, 0, 0});
  if (screen.graphics()) {
    renderGraphics(screen, out);
  } else {
    renderText(screen, out);
  }
  return out;
}

bool writeScreenPng(const Screen& screen, const std::string& path) {
  static_assert(sizeof(Rgb) == 3, "the picture is handed to libpng as packed RGB bytes");
  const std::vector<Rgb> picture = renderScreen(screen);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kW;
  image.height = Screen::kHeight;
  image.format = PNG_FORMAT_RGB;
  // Written beside the target and renamed, so that whoever watches the directory sees only
  // complete pictures.
  const std::string temporary = path + ".part";
  const int ok = png_image_write_to_file(&image, temporary.c_str(), 0, picture.data(),
                                         kW * 3, nullptr);
  png_image_free(&image);
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());  // never a directory, unlike remove()
  return false;
}

}  // namespace kestrun::platform
