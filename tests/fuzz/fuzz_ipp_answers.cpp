// Arbitrary bytes as a printer's or a spooler's IPP answer, through libcups' own parser with
// the program's size limit, and then what the targets take from an answer: the printer's
// formats, media, raster types and resolutions and its state, a job's id and state, the
// document chosen for the printer, and the #10 envelope media with its margins. No crash, no
// leak, a choice that only names what the printer listed and what the raster writer is safe
// with, and margins that a page can be placed inside.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "platform/printers/pages/ipp_answers.h"
#include "platform/printers/pages/printer_media.h"
#include "platform/printers/pages/printer_state.h"

namespace {

using namespace kestrun::platform;

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
};

// As a connection hands over an answer: what is there, and nothing past its end.
ssize_t readBytes(void* context, ipp_uchar_t* buffer, size_t length) {
  auto& bytes = *static_cast<Bytes*>(context);
  const std::size_t n = std::min(length, bytes.size);
  std::memcpy(buffer, bytes.data, n);
  bytes.data += n;
  bytes.size -= n;
  return static_cast<ssize_t>(n);
}

bool lists(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

void checkChoice(const PrinterDescription& printer, PrintFormat forced) {
  const DocumentChoice choice = chooseDocument(printer.abilities, forced);
  REQUIRE(choice.media.empty() || lists(printer.abilities.media, choice.media));
  switch (choice.kind) {
    case DocumentKind::None:
      break;
    case DocumentKind::Pcl:
      // Only to a printer that lists PCL.
      REQUIRE(forced != PrintFormat::Page);
      REQUIRE(choice.format == kPclFormat);
      REQUIRE(lists(printer.abilities.formats, std::string(kPclFormat)));
      break;
    case DocumentKind::Urf:
      REQUIRE(lists(printer.abilities.formats, std::string(kUrfFormat)));
      REQUIRE(choice.rasterType == "sgray_8" && choice.dpiX > 0 && choice.dpiX == choice.dpiY);
      break;
    case DocumentKind::Pdf:
      REQUIRE(lists(printer.abilities.formats, std::string(kPdfFormat)));
      break;
    case DocumentKind::PwgRaster:
      REQUIRE(lists(printer.abilities.formats, std::string(kPwgRasterFormat)));
      // Only the types that libcups' raster writer is safe with, and a listed resolution.
      REQUIRE(choice.rasterType == "sgray_8" || choice.rasterType == "black_8" ||
              choice.rasterType == "black_1");
      REQUIRE(lists(printer.abilities.rasterTypes, choice.rasterType));
      REQUIRE(std::find(printer.abilities.rasterResolutions.begin(),
                        printer.abilities.rasterResolutions.end(),
                        std::pair{choice.dpiX, choice.dpiY}) !=
              printer.abilities.rasterResolutions.end());
      REQUIRE(choice.dpiX > 0 && choice.dpiY > 0);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes{data, size};
  const IppMessage read = readIppMessage(readBytes, &bytes);
  REQUIRE(!read.tooLarge || size > kLargestIppAnswer);
  if (read.message == nullptr) return 0;
  const PrinterDescription printer = describePrinter(read.message);
  for (PrintFormat forced : {PrintFormat::Automatic, PrintFormat::Pcl, PrintFormat::Page}) {
    checkChoice(printer, forced);
  }
  // The envelope's media: a listed #10 entry or keyword, and margins of 0 to 2 in that leave
  // room on the sheet.
  const EnvelopeMedia media = chooseEnvelopeMedia(printer.abilities);
  REQUIRE(media.keyword.empty() || lists(printer.abilities.media, media.keyword));
  for (double margin :
       {media.margins.top, media.margins.right, media.margins.bottom, media.margins.left}) {
    REQUIRE(margin >= 0 && margin <= 2.0);
  }
  if (media.entry) {
    for (const std::string* keyword : {&media.entry->source, &media.entry->type}) {
      REQUIRE(keyword->find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.") ==
              std::string::npos);
    }
    (void)mediaOption(media);
  }
  if (printer.stopped) (void)stoppedPrinterError(printer.reasons);
  (void)refusedRequestError(ippGetStatusCode(read.message));
  (void)jobIdOf(read.message);
  (void)jobStateOf(read.message);
  ippDelete(read.message);
  return 0;
}
