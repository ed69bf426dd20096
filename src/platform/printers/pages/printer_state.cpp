#include "platform/printers/pages/printer_state.h"

#include <cups/ipp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kestrun::platform {

namespace {

bool lists(const std::vector<std::string>& values, std::string_view wanted) {
  return std::find(values.begin(), values.end(), wanted) != values.end();
}

// A reason without its severity suffix; empty for a warning.
std::string_view reasonName(std::string_view reason) {
  if (reason.ends_with("-warning")) return {};
  for (std::string_view suffix : {"-error", "-report"}) {
    if (reason.ends_with(suffix)) return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

}  // namespace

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
    case IPP_STATUS_ERROR_BUSY:
      return ErrorCode::DeviceTimeout;
    default:
      return ErrorCode::DeviceIOError;
  }
}

DocumentChoice chooseDocument(const PrinterAbilities& printer, PrintFormat forced) {
  DocumentChoice choice;
  if (lists(printer.media, kEnvelopeMedia)) choice.media = kEnvelopeMedia;
  const bool pcl = lists(printer.formats, kPclFormat);
  if (forced == PrintFormat::Pcl || (forced == PrintFormat::Automatic && pcl)) {
    // A printer that takes PCL without saying so may still sense it in a stream of unnamed
    // type; one that takes neither refuses the job and says so.
    choice.kind = DocumentKind::Pcl;
    choice.format = pcl || !lists(printer.formats, "application/octet-stream")
                        ? std::string(kPclFormat)
                        : std::string("application/octet-stream");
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
  for (std::string_view known : kRasterTypes) {
    if (type.empty() && lists(printer.rasterTypes, known)) type = known;
  }
  if (lists(printer.formats, kPwgRasterFormat) && !printer.rasterResolutions.empty() &&
      !type.empty()) {
    choice.kind = DocumentKind::PwgRaster;
    choice.format = kPwgRasterFormat;
    choice.rasterType = type;
    // In 64 bits: a printer may list any resolution up to the largest 32-bit one.
    const auto distance = [](const std::pair<int, int>& r) {
      return std::abs(std::int64_t{r.first} - 300) + std::abs(std::int64_t{r.second} - 300);
    };
    const auto best =
        std::min_element(printer.rasterResolutions.begin(), printer.rasterResolutions.end(),
                         [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
    choice.dpiX = best->first;
    choice.dpiY = best->second;
    return choice;
  }
  return DocumentChoice{};
}

}  // namespace kestrun::platform
