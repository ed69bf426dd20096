#pragma once

// What an IPP printer or a CUPS queue says about itself, turned into the program's errors and
// into the document that a job sends it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/printers/print_module.h"

namespace kestrun::platform {

// The error for a printer that is stopped for these printer-state-reasons: out of paper
// before off line before any other fault. Warnings do not stop a printer and count for
// nothing.
ErrorCode stoppedPrinterError(const std::vector<std::string>& reasons);

// The error for an IPP request that the printer or the spooler answered with this status
// (an ipp_status_t): a printer that will not take the job is unavailable.
ErrorCode refusedRequestError(int status);

// The media keyword of a #10 envelope.
inline constexpr std::string_view kEnvelopeMedia = "na_number-10_4.125x9.5in";
inline constexpr std::string_view kPclFormat = "application/vnd.hp-PCL";
inline constexpr std::string_view kPdfFormat = "application/pdf";
inline constexpr std::string_view kPwgRasterFormat = "image/pwg-raster";

// The PWG raster types that a page is sent in, in the order they are preferred: one channel
// each, which the raster writer (pwg_raster.h) lays out one byte or one bit a pixel. No other
// type may reach it: with a colour type such as srgb_8, libcups takes each line to be three
// bytes a pixel and reads past the end of the line that it is given.
inline constexpr std::string_view kRasterTypes[] = {"sgray_8", "black_8", "black_1"};

struct PrinterAbilities {
  std::vector<std::string> formats;                    // document-format-supported
  std::vector<std::string> media;                      // media-supported
  std::vector<std::pair<int, int>> rasterResolutions;  // pwg-raster-document-resolution-supported
  std::vector<std::string> rasterTypes;                // pwg-raster-document-type-supported
};

enum class DocumentKind { None, Pcl, Pdf, PwgRaster };

struct DocumentChoice {
  DocumentKind kind = DocumentKind::None;  // None: the printer takes nothing we can send
  std::string format;                      // the document-format to send
  std::string media;                       // empty: the printer's default media
  int dpiX = 0, dpiY = 0;                  // PWG raster only
  std::string rasterType;                  // PWG raster only: sgray_8, black_8 or black_1
};

// What an IPP Everywhere printer is sent: the raw stream where it lists PCL, else the
// rendered page as PDF, else as PWG raster at a listed resolution (the one nearest 300 dpi),
// with the #10 envelope media where it lists that.
DocumentChoice chooseDocument(const PrinterAbilities& printer, PrintFormat forced);

}  // namespace kestrun::platform
