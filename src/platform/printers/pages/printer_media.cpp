#include "platform/printers/pages/printer_media.h"

#include <algorithm>
#include <cstdlib>

namespace kestrun::platform {

namespace {

// A #10 envelope, 104.775 x 241.3 mm, in hundredths of a millimetre; printers round it
// either way.
constexpr int kEnvelopeWidth = 10478;
constexpr int kEnvelopeLength = 24130;
constexpr int kSizeSlack = 100;  // 1 mm

constexpr double kHundredthsPerInch = 2540.0;

constexpr const char* kAttributes[] = {"document-format-supported",
                                       "media-supported",
                                       "media-col-database",
                                       "media-col-ready",
                                       "media-top-margin-supported",
                                       "media-right-margin-supported",
                                       "media-bottom-margin-supported",
                                       "media-left-margin-supported",
                                       "landscape-orientation-requested-preferred",
                                       "print-scaling-supported",
                                       "pwg-raster-document-resolution-supported",
                                       "pwg-raster-document-type-supported",
                                       "urf-supported",
                                       "printer-state",
                                       "printer-state-message",
                                       "printer-state-reasons"};

std::vector<int> integersOf(ipp_t* response, const char* name) {
  std::vector<int> values;
  ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
  for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
    values.push_back(ippGetInteger(attribute, i));
  }
  return values;
}

int integerIn(ipp_t* collection, const char* name, int missing) {
  ipp_attribute_t* attribute = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
  return attribute != nullptr ? ippGetInteger(attribute, 0) : missing;
}

std::string stringIn(ipp_t* collection, const char* name) {
  ipp_attribute_t* attribute = ippFindAttribute(collection, name, IPP_TAG_ZERO);
  const char* value = attribute != nullptr ? ippGetString(attribute, 0, nullptr) : nullptr;
  return value != nullptr ? value : "";
}

void readEntries(ipp_t* response, const char* name, bool ready, std::vector<MediaEntry>& into) {
  ipp_attribute_t* entries = ippFindAttribute(response, name, IPP_TAG_BEGIN_COLLECTION);
  for (int i = 0; entries != nullptr && i < ippGetCount(entries); ++i) {
    ipp_t* col = ippGetCollection(entries, i);
    ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
    if (size == nullptr) continue;
    ipp_t* dimensions = ippGetCollection(size, 0);
    MediaEntry entry;
    // A size given as a range (a custom size) has no one size.
    entry.width = integerIn(dimensions, "x-dimension", 0);
    entry.length = integerIn(dimensions, "y-dimension", 0);
    entry.top = integerIn(col, "media-top-margin", 0);
    entry.right = integerIn(col, "media-right-margin", 0);
    entry.bottom = integerIn(col, "media-bottom-margin", 0);
    entry.left = integerIn(col, "media-left-margin", 0);
    entry.sizeName = stringIn(col, "media-size-name");
    entry.source = stringIn(col, "media-source");
    entry.type = stringIn(col, "media-type");
    entry.ready = ready;
    if (entry.width > 0 && entry.length > 0) into.push_back(std::move(entry));
  }
}

bool isEnvelope(const MediaEntry& entry) {
  return std::abs(entry.width - kEnvelopeWidth) <= kSizeSlack &&
         std::abs(entry.length - kEnvelopeLength) <= kSizeSlack;
}

int largest(const std::vector<int>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

Margins inches(int top, int right, int bottom, int left) {
  return {top / kHundredthsPerInch, right / kHundredthsPerInch, bottom / kHundredthsPerInch,
          left / kHundredthsPerInch};
}

}  // namespace

std::span<const char* const> abilityAttributes() { return kAttributes; }

std::vector<std::string> stringsOf(ipp_t* response, const char* name) {
  std::vector<std::string> values;
  ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
  for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
    if (const char* value = ippGetString(attribute, i, nullptr)) values.emplace_back(value);
  }
  return values;
}

PrinterAbilities readAbilities(ipp_t* response) {
  PrinterAbilities abilities;
  abilities.formats = stringsOf(response, "document-format-supported");
  abilities.media = stringsOf(response, "media-supported");
  abilities.rasterTypes = stringsOf(response, "pwg-raster-document-type-supported");
  abilities.urf = stringsOf(response, "urf-supported");
  abilities.scaling = stringsOf(response, "print-scaling-supported");
  if (ipp_attribute_t* resolutions = ippFindAttribute(
          response, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION)) {
    for (int i = 0; i < ippGetCount(resolutions); ++i) {
      int y = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      const int x = ippGetResolution(resolutions, i, &y, &units);
      if (units == IPP_RES_PER_INCH && x > 0 && y > 0)
        abilities.rasterResolutions.emplace_back(x, y);
    }
  }
  readEntries(response, "media-col-ready", true, abilities.mediaEntries);
  readEntries(response, "media-col-database", false, abilities.mediaEntries);
  abilities.topMargins = integersOf(response, "media-top-margin-supported");
  abilities.rightMargins = integersOf(response, "media-right-margin-supported");
  abilities.bottomMargins = integersOf(response, "media-bottom-margin-supported");
  abilities.leftMargins = integersOf(response, "media-left-margin-supported");
  if (ipp_attribute_t* preferred =
          ippFindAttribute(response, "landscape-orientation-requested-preferred", IPP_TAG_ENUM)) {
    abilities.landscapePreferred = ippGetInteger(preferred, 0);
  }
  return abilities;
}

EnvelopeMedia chooseEnvelopeMedia(const PrinterAbilities& printer) {
  EnvelopeMedia media;
  const MediaEntry* best = nullptr;
  const auto margins = [](const MediaEntry& e) { return e.top + e.right + e.bottom + e.left; };
  for (const MediaEntry& entry : printer.mediaEntries) {
    if (!isEnvelope(entry)) continue;
    // A loaded envelope first; then the smallest margins.
    if (best == nullptr || (entry.ready && !best->ready) ||
        (entry.ready == best->ready && margins(entry) < margins(*best))) {
      best = &entry;
    }
  }
  if (best != nullptr) {
    media.entry = *best;
    media.margins = inches(best->top, best->right, best->bottom, best->left);
    return media;
  }
  if (std::find(printer.media.begin(), printer.media.end(), kEnvelopeMedia) !=
      printer.media.end()) {
    media.keyword = kEnvelopeMedia;
  }
  media.margins = inches(largest(printer.topMargins), largest(printer.rightMargins),
                         largest(printer.bottomMargins), largest(printer.leftMargins));
  return media;
}

void addMedia(ipp_t* request, const EnvelopeMedia& media) {
  if (!media.entry) {
    if (!media.keyword.empty()) {
      ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media.keyword.c_str());
    }
    return;
  }
  const MediaEntry& entry = *media.entry;
  ipp_t* col = ippNew();
  ipp_t* size = ippNew();
  ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", entry.width);
  ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", entry.length);
  ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
  ippDelete(size);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-top-margin", entry.top);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-right-margin", entry.right);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-bottom-margin", entry.bottom);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-left-margin", entry.left);
  if (!entry.source.empty()) {
    ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-source", nullptr, entry.source.c_str());
  }
  if (!entry.type.empty()) {
    ippAddString(col, IPP_TAG_ZERO, IPP_TAG_KEYWORD, "media-type", nullptr, entry.type.c_str());
  }
  ippAddCollection(request, IPP_TAG_JOB, "media-col", col);
  ippDelete(col);
}

void addPageAttributes(ipp_t* request, const EnvelopeMedia& media, bool noScaling) {
  addMedia(request, media);
  ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_ENUM, "orientation-requested", IPP_ORIENT_PORTRAIT);
  if (noScaling) {
    ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "print-scaling", nullptr, "none");
  }
}

std::pair<std::string, std::string> mediaOption(const EnvelopeMedia& media) {
  if (!media.entry) return {"media", media.keyword};
  const MediaEntry& e = *media.entry;
  std::string value = "{media-size={x-dimension=" + std::to_string(e.width) +
                      " y-dimension=" + std::to_string(e.length) + "}" +
                      " media-top-margin=" + std::to_string(e.top) +
                      " media-right-margin=" + std::to_string(e.right) +
                      " media-bottom-margin=" + std::to_string(e.bottom) +
                      " media-left-margin=" + std::to_string(e.left);
  if (!e.source.empty()) value += " media-source=" + e.source;
  if (!e.type.empty()) value += " media-type=" + e.type;
  return {"media-col", value + "}"};
}

}  // namespace kestrun::platform
