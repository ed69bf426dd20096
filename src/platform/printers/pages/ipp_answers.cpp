#include "platform/printers/pages/ipp_answers.h"

#include <cstring>
#include <type_traits>

namespace kestrun::platform {

namespace {

// Counts what `read` hands over and stops it past the limit.
struct CountedSource {
  ipp_iocb_t read;
  void* source;
  std::size_t total = 0;
  bool tooLarge = false;
};

ssize_t readCounted(void* context, ipp_uchar_t* buffer, size_t length) {
  auto& counted = *static_cast<CountedSource*>(context);
  if (length > kLargestIppAnswer - counted.total) {
    counted.tooLarge = true;
    return -1;
  }
  const ssize_t n = counted.read(counted.source, buffer, length);
  if (n > 0) counted.total += static_cast<std::size_t>(n);
  return n;
}

std::vector<std::string> stringsOf(ipp_t* answer, const char* name) {
  std::vector<std::string> values;
  ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
  for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
    if (const char* value = ippGetString(attribute, i, nullptr)) values.emplace_back(value);
  }
  return values;
}

int integerOf(ipp_t* answer, const char* name) {
  ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
  return attribute != nullptr ? ippGetInteger(attribute, 0) : 0;
}

constexpr int kPrinterStopped = 5;

}  // namespace

IppMessage readIppMessage(ipp_iocb_t read, void* source) {
  CountedSource counted{read, source};
  IppMessage message;
  message.message = ippNew();
  if (ippReadIO(&counted, readCounted, 1, nullptr, message.message) != IPP_STATE_DATA) {
    ippDelete(message.message);
    message.message = nullptr;
  }
  message.tooLarge = counted.tooLarge;
  return message;
}

PrinterDescription describePrinter(ipp_t* answer) {
  PrinterDescription printer;
  printer.abilities.formats = stringsOf(answer, "document-format-supported");
  printer.abilities.media = stringsOf(answer, "media-supported");
  printer.abilities.rasterTypes = stringsOf(answer, "pwg-raster-document-type-supported");
  if (ipp_attribute_t* resolutions = ippFindAttribute(
          answer, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION)) {
    for (int i = 0; i < ippGetCount(resolutions); ++i) {
      int y = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      const int x = ippGetResolution(resolutions, i, &y, &units);
      // The units are the printer's byte, which need not be one that ipp_res_t names: it is
      // looked at as a number, never as the enumeration.
      std::underlying_type_t<ipp_res_t> unitsByte = 0;
      std::memcpy(&unitsByte, &units, sizeof unitsByte);
      if (unitsByte == IPP_RES_PER_INCH && x > 0 && y > 0) {
        printer.abilities.rasterResolutions.emplace_back(x, y);
      }
    }
  }
  printer.stopped = integerOf(answer, "printer-state") == kPrinterStopped;
  printer.reasons = stringsOf(answer, "printer-state-reasons");
  return printer;
}

int jobIdOf(ipp_t* answer) { return integerOf(answer, "job-id"); }
int jobStateOf(ipp_t* answer) { return integerOf(answer, "job-state"); }

}  // namespace kestrun::platform
