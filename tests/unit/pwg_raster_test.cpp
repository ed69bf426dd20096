// The raster writer: the one-channel types it is chosen for, as PWG raster and as URF, read
// back by libcups, and the colour types it refuses, which would have libcups read past each
// line it is given.

#include "platform/printers/pages/pwg_raster.h"

#include <cups/raster.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/printers/pages/printer_state.h"

namespace kestrun {
namespace {

using platform::GreyImage;

// A page of 40 x 20 pixels: white, with a black square at its top left.
GreyImage squarePage() {
  GreyImage page{40, 20, std::vector<std::uint8_t>(40 * 20, 255)};
  for (int y = 0; y < 5; ++y) std::fill_n(page.pixels.begin() + y * 40, 5, 0);
  return page;
}

struct Source {
  const std::string& bytes;
  std::size_t at = 0;
};

ssize_t readSource(void* context, unsigned char* buffer, size_t length) {
  auto& source = *static_cast<Source*>(context);
  const std::size_t n = std::min(length, source.bytes.size() - source.at);
  std::memcpy(buffer, source.bytes.data() + source.at, n);
  source.at += n;
  return static_cast<ssize_t>(n);
}

TEST(PwgRaster, OneChannelTypesAreWrittenAsTheSheetIs) {
  const GreyImage pages[] = {squarePage()};
  struct Case {
    platform::RasterFormat format;
    const char* type;
    unsigned bitsPerPixel;
    unsigned char ink;  // the first byte of the raster's first line: the square's corner
  };
  const Case cases[] = {{platform::RasterFormat::Pwg, "sgray_8", 8, 0},
                        {platform::RasterFormat::Pwg, "black_8", 8, 255},
                        {platform::RasterFormat::Pwg, "black_1", 1, 0xf8},
                        {platform::RasterFormat::Urf, "sgray_8", 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string document = platform::rasterDocument(c.format, pages, 300, 300, c.type);
    ASSERT_FALSE(document.empty());
    EXPECT_EQ(document.substr(0, 4), c.format == platform::RasterFormat::Urf ? "UNIR" : "RaS2");
    Source source{document};
    cups_raster_t* raster = cupsRasterOpenIO(readSource, &source, CUPS_RASTER_READ);
    ASSERT_NE(raster, nullptr);
    cups_page_header2_t header;
    ASSERT_TRUE(cupsRasterReadHeader2(raster, &header));
    // The picture's rows are the raster's.
    EXPECT_EQ(header.cupsWidth, 40u);
    EXPECT_EQ(header.cupsHeight, 20u);
    EXPECT_EQ(header.cupsBitsPerPixel, c.bitsPerPixel);
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    std::vector<unsigned char> first;
    for (unsigned row = 0; row < header.cupsHeight; ++row) {
      ASSERT_EQ(cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine),
                header.cupsBytesPerLine);
      if (row == 0) first = line;
    }
    EXPECT_EQ(first[0], c.ink);
    EXPECT_FALSE(cupsRasterReadHeader2(raster, &header));
    cupsRasterClose(raster);
  }
}

TEST(PwgRaster, TypesOfMoreThanOneChannelAreRefused) {
  const GreyImage pages[] = {squarePage()};
  for (const char* type : {"srgb_8", "adobe-rgb_16", "cmyk_8", "sgray_16", ""}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(
        platform::rasterDocument(platform::RasterFormat::Pwg, pages, 300, 300, type).empty());
  }
  // What the printer is sent never names them, whatever it lists.
  platform::PrinterAbilities colour;
  colour.formats = {"image/pwg-raster"};
  colour.rasterResolutions = {{300, 300}};
  colour.rasterTypes = {"srgb_8", "adobe-rgb_16"};
  EXPECT_EQ(platform::chooseDocument(colour, platform::PrintFormat::Page).kind,
            platform::DocumentKind::None);
}

}  // namespace
}  // namespace kestrun
