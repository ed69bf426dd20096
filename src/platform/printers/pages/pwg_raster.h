#pragma once

// Envelope pages as a PWG raster document (image/pwg-raster), written with libcups.

#include <span>
#include <string>

#include "platform/printers/pages/page_surfaces.h"

namespace kestrun::platform {

// The pages (grey pictures of the envelope in reading position, long edge across) as a PWG
// raster document on #10 envelopes: each page turned a quarter to the left, so that the
// envelope goes in short edge first with the long edge down the page, as the printer feeds it.
// `dpiX` and `dpiY` are the raster's resolution across and down its rows, so the pictures are
// drawn at dpiY across and dpiX down. `type` is sgray_8, black_8 or black_1 (kRasterTypes);
// empty for any other type, and when libcups cannot write it.
std::string pwgRasterDocument(std::span<const GreyImage> pages, int dpiX, int dpiY,
                              const std::string& type);

}  // namespace kestrun::platform
