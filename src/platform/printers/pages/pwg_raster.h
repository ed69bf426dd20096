#pragma once

// Printer sheets as a raster document, written with libcups: PWG raster (image/pwg-raster)
// or Apple raster (image/urf), which share their pictures and differ in their headers.

#include <span>
#include <string>

#include "platform/printers/pages/page_surfaces.h"

namespace kestrun::platform {

enum class RasterFormat { Pwg, Urf };

// The sheets (grey pictures of the printer's portrait sheets, drawn at dpiX across and dpiY
// down) as a raster document on #10 envelopes, each picture written as it is: the envelope
// is turned on it already, as the printer feeds it. `type` is sgray_8, black_8 or black_1
// (kRasterTypes; URF: sgray_8); empty for any other type, and when libcups cannot write it.
std::string rasterDocument(RasterFormat format, std::span<const GreyImage> sheets, int dpiX,
                           int dpiY, const std::string& type);

}  // namespace kestrun::platform
