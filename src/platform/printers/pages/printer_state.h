#pragma once

// What an IPP printer or a CUPS queue says about itself, turned into the program's errors and
// into the document that a job sends it.

#include <chrono>
#include <optional>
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
inline constexpr std::string_view kUrfFormat = "image/urf";

// One media a printer lists in media-col-ready or media-col-database: its size and margins
// in hundredths of a millimetre, as IPP gives them.
struct MediaEntry {
  int width = 0, length = 0;
  int top = 0, right = 0, bottom = 0, left = 0;
  std::string sizeName, source, type;  // keywords; empty where not given as one
  bool ready = false;                  // loaded in the printer (media-col-ready)
};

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
  std::vector<std::string> urf;                        // urf-supported
  std::vector<MediaEntry> mediaEntries;                // media-col-ready, media-col-database
  // media-top-, -right-, -bottom- and -left-margin-supported.
  std::vector<int> topMargins, rightMargins, bottomMargins, leftMargins;
  std::optional<int> landscapePreferred;  // landscape-orientation-requested-preferred
  std::vector<std::string> scaling;       // print-scaling-supported
};

enum class DocumentKind { None, Pcl, Pdf, PwgRaster, Urf };

struct DocumentChoice {
  DocumentKind kind = DocumentKind::None;  // None: the printer takes nothing we can send
  std::string format;                      // the document-format to send
  std::string media;                       // empty: the printer's default media
  int dpiX = 0, dpiY = 0;                  // raster only
  std::string rasterType;                  // raster only: sgray_8, black_8 or black_1
};

// What an IPP Everywhere printer is sent: the raw stream where it lists PCL, else the
// rendered page as PDF, else as PWG raster at a listed resolution (the one nearest 300 dpi),
// else as URF (Apple raster, grey) at a listed resolution, with the #10 envelope media where
// it lists that. With PCL forced, a printer that does not list PCL is sent nothing.
DocumentChoice chooseDocument(const PrinterAbilities& printer, PrintFormat forced);

// The document formats a printer lists, for a note: the spooler's own formats left out.
std::string listedFormats(const std::vector<std::string>& formats);

// An envelope of a run, for a note: "the last envelope", or "envelope N of M".
inline std::string whichEnvelope(int envelope, int envelopes) {
  if (envelope == envelopes) return "the last envelope";
  return "envelope " + std::to_string(envelope) + " of " + std::to_string(envelopes);
}

// While a printer or a spooler is still printing the run's jobs, they are asked after from
// 20 ms on, twice as long each time, this long at most.
inline constexpr auto kBusyRest = std::chrono::milliseconds(500);

}  // namespace kestrun::platform
