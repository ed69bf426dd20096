/*
 * Picks the envelope medium out of a printer's abilities and writes it into a job, as IPP
 * attributes or as the text of a CUPS option. chooseEnvelopeMedia fills an EnvelopeMedia, which
 * the other functions only read; a set entry wins over the keyword there. The entry keeps the
 * printer's own figures in hundredths of a millimetre, to be sent back unchanged, while the
 * margins beside it are clamped and in inches for laying out the page.
 */
#include "platform/printers/pages/printer_media.h"

#include <algorithm>
#include <cstdlib>

namespace kestrun::platform {

namespace {

// A #10 envelope, 104.775 x 241.3 mm, in hundredths of a millimetre; printers round it
// either way.
constexpr int kEnvelopeWidth = 10478;
// The width is 10477.5 rounded up. With the slack below, widths from 10378 to 10578 and lengths
// from 24030 to 24230 count as this envelope.
constexpr int kEnvelopeLength = 24130;
constexpr int kSizeSlack = 100;  // 1 mm

// A double, so that inches() does not divide as integers: 635 gives 0.25, not 0.
constexpr double kHundredthsPerInch = 2540.0;
// A margin is what the printer says, within what a margin of an envelope can be: none at the
// least, and no more than 2 in (a printer that lists more is not believed that far).
constexpr int kLargestMargin = 5080;

int margin(int listed) { return std::clamp(listed, 0, kLargestMargin); }

// Width and length are not interchangeable: an entry listed as 24130 x 10478 does not match. The
// subtraction is done in 64 bits, since a listed value near the smallest int would overflow.
bool isEnvelope(const MediaEntry& entry) {
  const auto near = [](int listed, int size) {
    return std::llabs(static_cast<long long>(listed) - size) <= kSizeSlack;
  };
  return near(entry.width, kEnvelopeWidth) && near(entry.length, kEnvelopeLength);
}

// An empty list gives 0, the same as a printer that lists no margin on that side.
int largest(const std::vector<int>& values) {
  int most = 0;
  for (int value : values) most = std::max(most, margin(value));
  return most;
}

Margins inches(int top, int right, int bottom, int left) {
  return {margin(top) / kHundredthsPerInch, margin(right) / kHundredthsPerInch,
          margin(bottom) / kHundredthsPerInch, margin(left) / kHundredthsPerInch};
}

}  // namespace

EnvelopeMedia chooseEnvelopeMedia(const PrinterAbilities& printer) {
  EnvelopeMedia media;
  const MediaEntry* best = nullptr;
  // Clamping each side first keeps the sum at 20320 or less, so that it cannot overflow.
  const auto margins = [](const MediaEntry& e) {
    return margin(e.top) + margin(e.right) + margin(e.bottom) + margin(e.left);
  };
  // A loaded entry with margins of 1692 in all beats an unloaded borderless one. On a full tie the
  // entry listed first stays.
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
  // Each side is taken by itself: left margins of 0, 423 and 635 give 0.25 in, whatever the other
  // sides list.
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
  // The collection it was added to holds its own reference, so this gives up only ours; the same
  // goes for `col` below.
  ippDelete(size);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-top-margin", entry.top);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-right-margin", entry.right);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-bottom-margin", entry.bottom);
  ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, "media-left-margin", entry.left);
  // Source and type are left out when the entry has none, rather than sent as empty keywords.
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

// Must name the same members as addMedia, so that both ways of sending a job ask for the same
// medium. The value reads {media-size={x-dimension=10478 y-dimension=24130} media-top-margin=0
// ...}; its outer brace is closed only after the optional source and type.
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
