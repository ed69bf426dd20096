#include "platform/printers/pages/pwg_raster.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/printers/pages/printer_state.h"

namespace kestrun::platform {

namespace {

ssize_t appendTo(void* context, unsigned char* bytes, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), length);
  return static_cast<ssize_t>(length);
}

}  // namespace

std::string pwgRasterDocument(std::span<const GreyImage> pages, int dpiX, int dpiY,
                              const std::string& type) {
  // One byte or one bit a pixel: a type of more (colour) would have libcups read past each line.
  if (std::find(std::begin(kRasterTypes), std::end(kRasterTypes), type) == std::end(kRasterTypes))
    return {};
  std::string document;
  cups_raster_t* raster = cupsRasterOpenIO(appendTo, &document, CUPS_RASTER_WRITE_PWG);
  if (raster == nullptr) return {};
  pwg_media_t* media = pwgMediaForPWG(std::string(kEnvelopeMedia).c_str());
  const bool bitmap = type == "black_1";
  const bool inverted = type != "sgray_8";  // black_8 and black_1: 0 is white
  bool ok = media != nullptr;
  for (const GreyImage& page : pages) {
    if (!ok) break;
    cups_page_header2_t header;
    // The raster goes down the envelope's long edge: the picture's columns become its rows,
    // turned so that the picture's top edge lies along the raster's left edge.
    ok = cupsRasterInitPWGHeader(&header, media, type.c_str(), dpiX, dpiY, "one-sided", nullptr) !=
         0;
    if (!ok) break;
    header.cupsWidth = static_cast<unsigned>(page.height);
    header.cupsHeight = static_cast<unsigned>(page.width);
    header.cupsBytesPerLine = bitmap ? (header.cupsWidth + 7) / 8 : header.cupsWidth;
    ok = cupsRasterWriteHeader2(raster, &header) != 0;
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (int row = 0; ok && row < page.width; ++row) {
      // Raster row `row` is picture column width-1-row; raster column x is picture row x.
      const int column = page.width - 1 - row;
      std::fill(line.begin(), line.end(), 0);
      for (int x = 0; x < page.height; ++x) {
        const std::uint8_t grey =
            page.pixels[static_cast<std::size_t>(x) * static_cast<std::size_t>(page.width) +
                        static_cast<std::size_t>(column)];
        if (bitmap) {
          if (grey < 128) line[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
        } else {
          line[static_cast<std::size_t>(x)] = inverted ? 255 - grey : grey;
        }
      }
      ok = cupsRasterWritePixels(raster, line.data(), static_cast<unsigned>(line.size())) ==
           line.size();
    }
  }
  cupsRasterClose(raster);
  return ok ? document : std::string();
}

}  // namespace kestrun::platform
