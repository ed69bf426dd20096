/*
 * Parses one IPP message under a size limit and turns its attributes into plain values.
 * readIppMessage() puts readCounted() between libcups' parser and the caller's read function, so
 * the limit holds while the message is still arriving. describePrinter() then picks the attributes
 * out by name through the small helpers above it. An attribute that is absent gives an empty list,
 * a 0 or the field's default, and the strings are copied, so a description outlives the answer it
 * came from.
 */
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
  // Refused by the length asked for, before anything is read. With 1,048,570 bytes counted, 6 are
  // left: a request for 6 passes, one for 8 fails. Subtracting from the limit, rather than adding
  // to the total, keeps a huge length from wrapping round; it relies on total staying within the
  // limit.
  if (length > kLargestIppAnswer - counted.total) {
    counted.tooLarge = true;
    return -1;
  }
  const ssize_t n = counted.read(counted.source, buffer, length);
  // An end (0) or an error (negative) goes to the parser as it is and must not change the count.
  if (n > 0) counted.total += static_cast<std::size_t>(n);
  return n;
}

std::vector<std::string> stringsOf(ipp_t* answer, const char* name) {
  std::vector<std::string> values;
  // IPP_TAG_ZERO matches an attribute of whatever type, so keywords and names are both found.
  // Values that are not strings come back null and are skipped.
  ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
  for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
    if (const char* value = ippGetString(attribute, i, nullptr)) values.emplace_back(value);
  }
  return values;
}

int integerOf(ipp_t* answer, const char* name) {
  // Found by name alone, so this serves enums such as printer-state as well as plain integers such
  // as job-id.
  ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
  return attribute != nullptr ? ippGetInteger(attribute, 0) : 0;
}

std::vector<int> integersOf(ipp_t* answer, const char* name) {
  std::vector<int> values;
  // An empty list means that the printer gave no such integers, which keeps that case apart from a
  // listed margin of 0.
  ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_INTEGER);
  for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
    values.push_back(ippGetInteger(attribute, i));
  }
  return values;
}

int integerIn(ipp_t* collection, const char* name) {
  // Only a plain integer matches. A dimension given as a range is not found and reads as 0, which
  // readMedia() relies on to drop custom sizes.
  ipp_attribute_t* attribute = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  return attribute != nullptr ? ippGetInteger(attribute, 0) : 0;
}

// A keyword of a collection: lower-case letters, digits, '-', '_' and '.' only (what IPP's
// keywords are made of), since it is sent back in a job's media-col; empty otherwise.
std::string keywordIn(ipp_t* collection, const char* name) {
  const std::vector<std::string> values = stringsOf(collection, name);
  // 255 characters is the longest keyword that IPP allows. Only the first value is used.
  if (values.empty() || values.front().empty() || values.front().size() > 255) return {};
  for (char c : values.front()) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) {
      return {};
    }
  }
  return values.front();
}

// The media of media-col-ready or media-col-database that have one size each (a custom size
// is given as ranges, and is left out).
void readMedia(ipp_t* answer, const char* name, bool ready, std::vector<MediaEntry>& into) {
  ipp_attribute_t* entries = ippFindAttribute(answer, name, IPP_TAG_BEGIN_COLLECTION);
  for (int i = 0; entries != nullptr && i < ippGetCount(entries); ++i) {
    ipp_t* col = ippGetCollection(entries, i);
    ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
    if (size == nullptr) continue;
    ipp_t* dimensions = ippGetCollection(size, 0);
    MediaEntry entry;
    entry.width = integerIn(dimensions, "x-dimension");
    entry.length = integerIn(dimensions, "y-dimension");
    entry.top = integerIn(col, "media-top-margin");
    entry.right = integerIn(col, "media-right-margin");
    entry.bottom = integerIn(col, "media-bottom-margin");
    entry.left = integerIn(col, "media-left-margin");
    entry.sizeName = keywordIn(col, "media-size-name");
    entry.source = keywordIn(col, "media-source");
    entry.type = keywordIn(col, "media-type");
    entry.ready = ready;
    // A width or length of 0 means that it was missing or a range, so the entry is dropped. A
    // margin of 0 is kept, whether the printer stated it or left it out.
    if (entry.width > 0 && entry.length > 0) into.push_back(std::move(entry));
  }
}

}  // namespace

IppMessage readIppMessage(ipp_iocb_t read, void* source) {
  CountedSource counted{read, source};
  IppMessage message;
  message.message = ippNew();
  // The 1 asks for a blocking read, to the end of the attributes. Another final state means a
  // broken or refused message, and what was parsed of it is freed so that the caller sees null
  // rather than half an answer.
  if (ippReadIO(&counted, readCounted, 1, nullptr, message.message) != IPP_STATE_DATA) {
    ippDelete(message.message);
    message.message = nullptr;
  }
  // Lets exchangeIpp() tell an oversized answer from a connection that broke or ran late.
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
      // Only dots per inch are kept: 600 by 600 per inch goes in, while a resolution per
      // centimetre is left out, not converted.
      if (unitsByte == IPP_RES_PER_INCH && x > 0 && y > 0) {
        printer.abilities.rasterResolutions.emplace_back(x, y);
      }
    }
  }
  printer.abilities.urf = stringsOf(answer, "urf-supported");
  printer.abilities.scaling = stringsOf(answer, "print-scaling-supported");
  // Ready media go in first, so they stand before the database's. A medium in both lists appears
  // twice, once with each value of ready.
  readMedia(answer, "media-col-ready", true, printer.abilities.mediaEntries);
  readMedia(answer, "media-col-database", false, printer.abilities.mediaEntries);
  printer.abilities.topMargins = integersOf(answer, "media-top-margin-supported");
  printer.abilities.rightMargins = integersOf(answer, "media-right-margin-supported");
  printer.abilities.bottomMargins = integersOf(answer, "media-bottom-margin-supported");
  printer.abilities.leftMargins = integersOf(answer, "media-left-margin-supported");
  if (ipp_attribute_t* preferred =
          ippFindAttribute(answer, "landscape-orientation-requested-preferred", IPP_TAG_ENUM)) {
    printer.abilities.landscapePreferred = ippGetInteger(preferred, 0);
  }
  // A missing printer-state reads as 0, which is not the stopped state, so a silent printer counts
  // as running.
  printer.stopped = integerOf(answer, "printer-state") == IPP_PSTATE_STOPPED;
  printer.reasons = stringsOf(answer, "printer-state-reasons");
  const std::vector<std::string> message = stringsOf(answer, "printer-state-message");
  if (!message.empty()) printer.message = message.front();
  // Without this attribute accepting keeps its default of true.
  if (ipp_attribute_t* accepting =
          ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    printer.accepting = ippGetBoolean(accepting, 0) != 0;
  }
  return printer;
}

// IPP numbers jobs from 1, so 0 is free to mean that the answer named none.
int jobIdOf(ipp_t* answer) { return integerOf(answer, "job-id"); }
int jobStateOf(ipp_t* answer) { return integerOf(answer, "job-state"); }

}  // namespace kestrun::platform
