#pragma once

// What a printer received as raster (PWG raster or URF, read with libcups, which reads both)
// and where the envelope lies on it: turned which way, moved how far from where the unmoved
// page has its ink, how far its ink keeps from the sheet's edges, and which glyphs of the
// page have no ink where they should be.
//
// The sheet is the printer's portrait page, the envelope's short edge across it. Turned to
// `landscape` the envelope's top edge lies along the sheet's left edge (its return address
// at the bottom left); turned to `reverse-landscape` along the right edge (the return
// address at the top right).

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "envelope/pcl_renderer.h"
#include "platform/printers/pages/page_surfaces.h"
#include "platform/settings.h"
#include "platform/utf8.h"
#include "support/pdf_pages.h"

namespace kestrun::testing {

struct RasterSheet {
  int width = 0, height = 0;  // pixels across and down
  int dpi = 0;                // the same both ways
  std::vector<std::uint8_t> ink;
  bool inked(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)] != 0;
  }
};

// The pages of a raster document; empty, with the reason, when it cannot be read.
inline std::vector<RasterSheet> readRasterDocument(const std::string& path, std::string& error) {
  std::vector<RasterSheet> sheets;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path;
    return {};
  }
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t header;
  while (raster != nullptr && cupsRasterReadHeader2(raster, &header)) {
    RasterSheet sheet;
    sheet.width = static_cast<int>(header.cupsWidth);
    sheet.height = static_cast<int>(header.cupsHeight);
    sheet.dpi = static_cast<int>(header.HWResolution[0]);
    if (header.HWResolution[0] != header.HWResolution[1]) {
      error = "a raster of " + std::to_string(header.HWResolution[0]) + "x" +
              std::to_string(header.HWResolution[1]) + " dpi";
      break;
    }
    const unsigned bits = header.cupsBitsPerPixel;
    // Ink is black: 0 in the grey (white-is-high) spaces, full in the black ones.
    const bool whiteHigh =
        header.cupsColorSpace == CUPS_CSPACE_SW || header.cupsColorSpace == CUPS_CSPACE_W ||
        header.cupsColorSpace == CUPS_CSPACE_SRGB || header.cupsColorSpace == CUPS_CSPACE_RGB;
    if (bits != 1 && bits != 8 && bits != 24) {
      error = "a raster of " + std::to_string(bits) + " bits a pixel";
      break;
    }
    sheet.ink.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height),
                     0);
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (int y = 0; y < sheet.height; ++y) {
      if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) !=
          header.cupsBytesPerLine) {
        error = "the raster ends early";
        break;
      }
      for (int x = 0; x < sheet.width; ++x) {
        const auto i = static_cast<std::size_t>(x);
        bool dark = false;
        if (bits == 1) {
          dark = ((line[i / 8] >> (7 - i % 8)) & 1) != (whiteHigh ? 1 : 0);
        } else if (bits == 8) {
          dark = whiteHigh ? line[i] < 128 : line[i] >= 128;
        } else {
          const int grey = (line[3 * i] + line[3 * i + 1] + line[3 * i + 2]) / 3;
          dark = whiteHigh ? grey < 128 : grey >= 128;
        }
        sheet.ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(sheet.width) + i] = dark;
      }
    }
    sheets.push_back(std::move(sheet));
  }
  if (raster != nullptr) cupsRasterClose(raster);
  ::close(fd);
  if (sheets.empty() && error.empty()) error = path + " holds no raster page";
  return error.empty() ? sheets : std::vector<RasterSheet>{};
}

// A page of a PDF as poppler renders it, as a sheet at `dpi`.
inline RasterSheet pdfSheet(const std::string& path, int page, int dpi,
                            const TempDirectory& scratch) {
  const GreyPicture picture = renderPdfPage(path, page, scratch, dpi, dpi);
  RasterSheet sheet{picture.width, picture.height, dpi, {}};
  for (unsigned char grey : picture.pixels) sheet.ink.push_back(grey < 128);
  return sheet;
}

// The pages of these jobs (each the stream of one envelope) as the program lays them out,
// the jobs one after the other in one run.
inline std::vector<PrintedPage> layOut(const std::vector<std::string>& jobs) {
  PclRenderer renderer;
  std::vector<PrintedPage> pages;
  for (const std::string& job : jobs) {
    renderer.feed(job);
    renderer.endJob();
    for (PrintedPage& page : renderer.takePages()) pages.push_back(std::move(page));
  }
  return pages;
}

// Where the envelope is on a sheet.
struct EnvelopeOnSheet {
  platform::Turn turn = platform::Turn::Printer;  // Printer: no ink found at all
  // How much further right and down (as the envelope is read) its ink lies than on the
  // unmoved page, in inches.
  double right = 0, down = 0;
  // The distances of the ink from the sheet's own edges, in inches.
  double top = 0, rightEdge = 0, bottom = 0, left = 0;
  // The glyphs of the page that have no ink where they should be, as "LINE: GLYPH".
  std::vector<std::string> unprinted;
};

namespace sheet_detail {

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive
  bool empty() const { return x1 < x0; }
  void add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
};

// A point of the envelope as it is read (pixels from its top left corner) on the sheet.
inline std::pair<int, int> onSheet(platform::Turn turn, const RasterSheet& sheet, int x, int y) {
  if (turn == platform::Turn::Landscape) return {y, sheet.height - 1 - x};
  return {sheet.width - 1 - y, x};
}

}  // namespace sheet_detail

namespace sheet_detail {

// The glyphs of the page that the sheet, holding the page turned so and moved by (dx, dy)
// pixels, does not show. A glyph's cell is its advance across, from above its capitals to
// below its descenders; it is printed when the sheet has about as much ink there as the
// unmoved page (3/4 to 4/3 of it): a glyph cut by a margin has much less, and a glyph where
// another one stands has more or less.
inline std::vector<std::string> unprintedGlyphs(const RasterSheet& sheet, platform::Turn turn,
                                                int dx, int dy, const PrintedPage& page,
                                                const platform::GreyImage& unmoved) {
  const double dpi = sheet.dpi;
  std::vector<std::string> unprinted;
  for (const PlacedText& text : page.texts) {
    const std::vector<double> offsets = glyphOffsets(text);
    for (std::size_t i = 0; i < text.text.size(); ++i) {
      if (text.text[i] == U' ' || text.text[i] == U'\u00a0') continue;
      const int x0 = static_cast<int>((text.x + offsets[i]) * dpi);
      const int x1 = static_cast<int>((text.x + offsets[i] + text.advances[i]) * dpi);
      const int y0 = static_cast<int>((text.baseline - 0.13) * dpi);
      const int y1 = static_cast<int>((text.baseline + 0.04) * dpi);
      int expected = 0, printed = 0;
      for (int y = std::max(y0, 0); y <= y1 && y < unmoved.height; ++y) {
        for (int x = std::max(x0, 0); x <= x1 && x < unmoved.width; ++x) {
          expected += unmoved.pixels[static_cast<std::size_t>(y * unmoved.width + x)] < 128;
          const auto [sx, sy] = onSheet(turn, sheet, x + dx, y + dy);
          printed += sheet.inked(sx, sy);
        }
      }
      if (expected > 0 && (printed * 4 < expected * 3 || printed * 3 > expected * 4)) {
        std::string run, glyph;
        for (char32_t c : text.text) platform::appendUtf8(run, c);
        platform::appendUtf8(glyph, text.text[i]);
        unprinted.push_back(run + ": " + glyph);
      }
    }
  }
  return unprinted;
}

}  // namespace sheet_detail

// Finds the page on the sheet: for each way of turning it, the sheet's ink is lined up with
// the ink of the unmoved page (drawn by the program's own raster surface) by one of its edges
// across and one down (a margin may have cut the others), and the way and the lining up that
// leave the fewest of the page's glyphs unprinted are the sheet's.
inline EnvelopeOnSheet findEnvelope(const RasterSheet& sheet, const PrintedPage& page,
                                    const platform::EnvelopeFonts& fonts) {
  using sheet_detail::Box;
  EnvelopeOnSheet found;
  Box sheetInk;
  for (int y = 0; y < sheet.height; ++y) {
    for (int x = 0; x < sheet.width; ++x) {
      if (sheet.inked(x, y)) sheetInk.add(x, y);
    }
  }
  if (sheetInk.empty()) return found;
  const double dpi = sheet.dpi;
  found.left = sheetInk.x0 / dpi;
  found.top = sheetInk.y0 / dpi;
  found.rightEdge = (sheet.width - 1 - sheetInk.x1) / dpi;
  found.bottom = (sheet.height - 1 - sheetInk.y1) / dpi;

  const platform::GreyImage unmoved = platform::rasterPage(page, sheet.dpi, sheet.dpi, fonts);
  Box pageInk;
  for (int y = 0; y < unmoved.height; ++y) {
    for (int x = 0; x < unmoved.width; ++x) {
      if (unmoved.pixels[static_cast<std::size_t>(y * unmoved.width + x)] < 128) pageInk.add(x, y);
    }
  }
  bool first = true;
  for (platform::Turn turn : {platform::Turn::Landscape, platform::Turn::ReverseLandscape}) {
    // The sheet's ink as the envelope is read.
    Box read;
    for (const auto& [x, y] : {std::pair{sheetInk.x0, sheetInk.y0}, {sheetInk.x1, sheetInk.y1}}) {
      if (turn == platform::Turn::Landscape) {
        read.add(sheet.height - 1 - y, x);
      } else {
        read.add(y, sheet.width - 1 - x);
      }
    }
    for (int dx : {read.x0 - pageInk.x0, read.x1 - pageInk.x1}) {
      for (int dy : {read.y0 - pageInk.y0, read.y1 - pageInk.y1}) {
        std::vector<std::string> unprinted =
            sheet_detail::unprintedGlyphs(sheet, turn, dx, dy, page, unmoved);
        if (first || unprinted.size() < found.unprinted.size()) {
          found.turn = turn;
          found.right = dx / dpi;
          found.down = dy / dpi;
          found.unprinted = std::move(unprinted);
        }
        first = false;
      }
    }
  }
  return found;
}

// The envelope on the sheet whole (every glyph printed), turned so, and its ink at least
// `margin` inches from every edge of the sheet (a pixel of the sheet's raster to spare).
inline void expectWholeEnvelope(const EnvelopeOnSheet& sheet, platform::Turn turn, double margin,
                                int dpi) {
  EXPECT_EQ(sheet.unprinted, std::vector<std::string>{});
  EXPECT_EQ(platform::turnName(sheet.turn), platform::turnName(turn));
  for (double edge : {sheet.top, sheet.rightEdge, sheet.bottom, sheet.left}) {
    EXPECT_GE(edge, margin - 1.0 / dpi) << "ink within the printer's margins";
  }
}

}  // namespace kestrun::testing
