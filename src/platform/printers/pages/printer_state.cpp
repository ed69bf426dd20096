/*
 * Turns what a printer reports into decisions: the error for a stopped printer or a refused
 * request, and the kind of document to send. The functions work on lists and codes already read
 * from an answer, make no request and keep no state. An IPP print asks first why a stopped printer
 * stopped, then has chooseDocument pick a format, and puts listedFormats into its note when
 * nothing fits.
 */
#include "platform/printers/pages/printer_state.h"

#include <cups/ipp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kestrun::platform {

namespace {

// An exact match, case included.
bool lists(const std::vector<std::string>& values, std::string_view wanted) {
  return std::find(values.begin(), values.end(), wanted) != values.end();
}

// A reason without its severity suffix; empty for a warning.
std::string_view reasonName(std::string_view reason) {
  // The empty name equals none that the caller looks for, so a warning never decides the error.
  if (reason.ends_with("-warning")) return {};
  for (std::string_view suffix : {"-error", "-report"}) {
    if (reason.ends_with(suffix)) return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

}  // namespace

// Paper is reported as soon as it is found, while offline is only remembered, so "offline-report"
// before "media-empty-error" still gives OutOfPaper. Without a known reason, or with no reasons at
// all, it is a fault.
ErrorCode stoppedPrinterError(const std::vector<std::string>& reasons) {
  bool offline = false;
  for (const std::string& reason : reasons) {
    const std::string_view name = reasonName(reason);
    if (name == "media-empty" || name == "media-needed") return ErrorCode::OutOfPaper;
    if (name == "offline" || name == "timed-out" || name == "shutdown" ||
        name == "connecting-to-device") {
      offline = true;
    }
  }
  return offline ? ErrorCode::DeviceTimeout : ErrorCode::DeviceFault;
}

ErrorCode refusedRequestError(int status) {
  switch (static_cast<ipp_status_t>(status)) {
    // When asking after a job, IppTarget takes DeviceUnavailable to mean that the printer no
    // longer knows it, so not-found and gone have to stay in this group.
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_VERSION_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return ErrorCode::DeviceUnavailable;
    // This code makes IppTarget's print loop send the same job again until its time is up.
    case IPP_STATUS_ERROR_BUSY:
      return ErrorCode::DeviceTimeout;
    default:
      return ErrorCode::DeviceIOError;
  }
}

// Tries PCL, PDF, PWG raster and URF in that order, and the first that fits wins. Forcing the page
// skips PCL even where it is listed; forcing PCL rules out the rest.
DocumentChoice chooseDocument(const PrinterAbilities& printer, PrintFormat forced) {
  DocumentChoice choice;
  if (lists(printer.media, kEnvelopeMedia)) choice.media = kEnvelopeMedia;
  const bool pcl = lists(printer.formats, kPclFormat);
  // A new DocumentChoice, since `choice` may already hold the media keyword.
  if (forced == PrintFormat::Pcl && !pcl) return DocumentChoice{};
  if (pcl && forced != PrintFormat::Page) {
    choice.kind = DocumentKind::Pcl;
    choice.format = kPclFormat;
    return choice;
  }
  if (lists(printer.formats, kPdfFormat)) {
    choice.kind = DocumentKind::Pdf;
    choice.format = kPdfFormat;
    return choice;
  }
  // Only the types that the raster writer is safe with (kRasterTypes): a printer that lists
  // none of them gets no raster.
  std::string type;
  // The order of kRasterTypes decides, not the printer's: the first known type that is listed is
  // kept.
  for (std::string_view known : kRasterTypes) {
    if (type.empty() && lists(printer.rasterTypes, known)) type = known;
  }
  // Without a resolution or a usable type the choice falls through to URF. The check also ensures
  // that min_element below has an element to return.
  if (lists(printer.formats, kPwgRasterFormat) && !printer.rasterResolutions.empty() &&
      !type.empty()) {
    choice.kind = DocumentKind::PwgRaster;
    choice.format = kPwgRasterFormat;
    choice.rasterType = type;
    // In 64 bits: a printer may list any resolution up to the largest 32-bit one.
    const auto distance = [](const std::pair<int, int>& r) {
      // 600 x 600 is 600 away from 300 x 300 and 300 x 600 only 300, so the latter wins; of
      // equals, the first listed.
      return std::abs(std::int64_t{r.first} - 300) + std::abs(std::int64_t{r.second} - 300);
    };
    const auto best =
        std::min_element(printer.rasterResolutions.begin(), printer.rasterResolutions.end(),
                         [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
    choice.dpiX = best->first;
    choice.dpiY = best->second;
    return choice;
  }
  // URF: grey at 8 bits (W8) and a resolution of its RS list, RS300-600 say.
  int urfDpi = 0;
  for (const std::string& keyword : printer.urf) {
    if (!keyword.starts_with("RS")) continue;
    std::string_view rest = std::string_view(keyword).substr(2);
    // "300-600" is cut at each dash: 300 is taken, and 600 is no nearer to 300 dpi, so it is
    // passed over. Of two equally near, such as 150 and 450, the first stays. Text that is no
    // number reads as 0 and is skipped.
    while (!rest.empty()) {
      const std::size_t dash = rest.find('-');
      const int dpi = std::atoi(std::string(rest.substr(0, dash)).c_str());
      if (dpi > 0 && (urfDpi == 0 || std::abs(dpi - 300) < std::abs(urfDpi - 300))) urfDpi = dpi;
      rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
    }
  }
  if (lists(printer.formats, kUrfFormat) && lists(printer.urf, "W8") && urfDpi > 0) {
    choice.kind = DocumentKind::Urf;
    choice.format = kUrfFormat;
    // Set here because the printer's rasterTypes are not consulted for URF; W8 in its own list
    // stands for it.
    choice.rasterType = "sgray_8";
    choice.dpiX = choice.dpiY = urfDpi;
    return choice;
  }
  return DocumentChoice{};
}

// CUPS's internal formats are left out of the note. If nothing else is listed, it says "no
// format", as for an empty list.
std::string listedFormats(const std::vector<std::string>& formats) {
  std::string listed;
  for (const std::string& format : formats) {
    if (format.starts_with("application/vnd.cups-")) continue;
    listed += (listed.empty() ? "" : ", ") + format;
  }
  return listed.empty() ? "no format" : listed;
}

}  // namespace kestrun::platform
