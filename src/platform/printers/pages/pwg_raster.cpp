/*
 * Encodes grey sheets as one raster document in memory. libcups does the encoding and passes its
 * bytes to a callback that appends them to a string. Each sheet gets a page header and then its
 * lines, converted one at a time to the chosen raster type. One flag carries a failure out of the
 * loops, so a document cut short is given up for an empty string.
 */
#include "platform/printers/pages/pwg_raster.h"

#include <cups/raster.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/printers/pages/printer_state.h"

namespace kestrun::platform {

namespace {

// Reports the full length each time, which libcups takes as a complete write.
ssize_t appendTo(void* context, unsigned char* bytes, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), length);
  return static_cast<ssize_t>(length);
}

}  // namespace

std::string rasterDocument(RasterFormat format, std::span<const GreyImage> sheets, int dpiX,
                           int dpiY, const std::string& type) {
  // One byte or one bit a pixel: a type of more (colour) would have libcups read past each line.
  if (std::find(std::begin(kRasterTypes), std::end(kRasterTypes), type) == std::end(kRasterTypes))
    return {};
  std::string document;
  cups_raster_t* raster = cupsRasterOpenIO(
      appendTo, &document,
      format == RasterFormat::Urf ? CUPS_RASTER_WRITE_APPLE : CUPS_RASTER_WRITE_PWG);
  if (raster == nullptr) return {};
  pwg_media_t* media = pwgMediaForPWG(std::string(kEnvelopeMedia).c_str());
  const bool bitmap = type == "black_1";
  const bool inverted = type != "sgray_8";  // black_8 and black_1: 0 is white
  bool ok = media != nullptr;
  for (const GreyImage& sheet : sheets) {
    if (!ok) break;
    cups_page_header2_t header;
    ok = cupsRasterInitPWGHeader(&header, media, type.c_str(), dpiX, dpiY, "one-sided", nullptr) !=
         0;
    if (!ok) break;
    // The picture's own size replaces the one worked out from media and resolution, because
    // exactly sheet.height lines of this length follow the header.
    header.cupsWidth = static_cast<unsigned>(sheet.width);
    header.cupsHeight = static_cast<unsigned>(sheet.height);
    // Bits are rounded up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes.
    header.cupsBytesPerLine = bitmap ? (header.cupsWidth + 7) / 8 : header.cupsWidth;
    ok = cupsRasterWriteHeader2(raster, &header) != 0;
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (int y = 0; ok && y < sheet.height; ++y) {
      const std::uint8_t* row =
          sheet.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(sheet.width);
      // The bitmap branch only sets bits, so black left from the line before must be cleared.
      std::fill(line.begin(), line.end(), 0);
      for (int x = 0; x < sheet.width; ++x) {
        const std::uint8_t grey = row[x];
        if (bitmap) {
          // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. Grey
          // 127 turns black, 128 stays white.
          if (grey < 128) line[static_cast<std::size_t>(x / 8)] |= 0x80 >> (x % 8);
        } else {
          line[static_cast<std::size_t>(x)] = inverted ? 255 - grey : grey;
        }
      }
      ok = cupsRasterWritePixels(raster, line.data(), static_cast<unsigned>(line.size())) ==
           line.size();
    }
  }
  // Reached after a failure too, and while the string that the callback appends to still exists.
  cupsRasterClose(raster);
  return ok ? document : std::string();
}

}  // namespace kestrun::platform
