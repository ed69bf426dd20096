#pragma once

// The #10 envelope media a job asks for, among what an IPP printer or a CUPS queue lists
// (describePrinter, ipp_answers.h): the variant with the smallest margins (a borderless one
// where it is listed), and the margins that the envelope's print must keep inside.

#include <cups/ipp.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/printers/pages/page_placement.h"
#include "platform/printers/pages/printer_state.h"

namespace kestrun::platform {

struct EnvelopeMedia {
  // The media-col entry asked for; none where the printer lists no #10 entry, and then
  // `keyword` (empty: the printer's default media).
  std::optional<MediaEntry> entry;
  std::string keyword;
  Margins margins;  // inches, of the portrait sheet
};

// The #10 envelope media: among the entries of that size that are loaded (media-col-ready),
// else among all it lists, the one with the smallest margins. Without such an entry, the
// media keyword where the printer lists it, with the largest margins it lists for any media
// (the ones that are sure).
EnvelopeMedia chooseEnvelopeMedia(const PrinterAbilities& printer);

// Adds the media to a job's attributes: media-col with the entry's size, margins, source and
// type, or the media keyword.
void addMedia(ipp_t* request, const EnvelopeMedia& media);

// What a job of the page asks for besides its media: the page as it is, portrait (the
// envelope is turned on it already), and not scaled where the printer can be told so.
void addPageAttributes(ipp_t* request, const EnvelopeMedia& media, bool noScaling);

// The same as a CUPS job option: media-col as a collection value, or media (an empty value:
// the default media).
std::pair<std::string, std::string> mediaOption(const EnvelopeMedia& media);

}  // namespace kestrun::platform
