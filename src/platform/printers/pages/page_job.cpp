/*
 * Pairs each page of a job, or the test envelope's drawing, with a turn and a shift, and then
 * renders the resulting sheets into one document. jobSheets chooses between the test drawing and
 * the margin-corrected pages of printerSheets, while fileSheets applies the settings alone. The
 * sheets hold pointers to pages and drawing, not copies, so both must stay where they are until
 * sheetDocument has drawn them.
 */
#include "platform/printers/pages/page_job.h"

#include "platform/printers/pages/pwg_raster.h"

namespace kestrun::platform {

std::vector<Sheet> printerSheets(const EnvelopePages& pages, std::span<const PrintedPage> job,
                                 Turn turn, const PageSettings& settings, const Margins& margins,
                                 PrinterNotes& notes) {
  std::vector<Sheet> sheets;
  for (const PrintedPage& page : job) {
    // A page without ink keeps this plain shift, since there is nothing to hold inside the
    // margins.
    PagePlacement placement{turn, settings.shiftRight, settings.shiftDown};
    if (const std::optional<InkBox> ink = pages.ink(page)) {
      const PlacedPage placed =
          placeOnSheet(*ink, turn, settings.shiftRight, settings.shiftDown, margins);
      // This replaces the shift and already includes it: ink starting at 0.1 in, shifted right by
      // 0.1 with a left margin of 0.25, moves 0.05 more, so the placement's right becomes 0.15.
      placement = placed.placement;
      const std::string note = placementNote(placed, *ink, margins);
      if (!note.empty()) notes.add(note);
    }
    sheets.push_back({&page, nullptr, placement});
  }
  return sheets;
}

std::vector<Sheet> jobSheets(const EnvelopePages& pages,
                             const std::optional<AddressStarts>& testStarts, Turn turn,
                             const PageSettings& settings, const Margins& margins,
                             PrinterNotes& notes, TestDrawing& test) {
  if (!testStarts) return printerSheets(pages, pages.jobPages(), turn, settings, margins, notes);
  test = pageTestEnvelope(*testStarts, turn, settings);
  return {Sheet{nullptr, &test, {turn, settings.shiftRight, settings.shiftDown}}};
}

std::vector<Sheet> fileSheets(std::span<const PrintedPage> job, const PageSettings& settings) {
  std::vector<Sheet> sheets;
  for (const PrintedPage& page : job) {
    // The turn goes in unresolved: Turn::Printer here means the envelope's own 9.5 x 4.125 in
    // page.
    sheets.push_back({&page, nullptr, {settings.turn, settings.shiftRight, settings.shiftDown}});
  }
  return sheets;
}

std::string sheetDocument(const EnvelopePages& pages, const DocumentChoice& choice,
                          std::span<const Sheet> sheets) {
  if (choice.kind == DocumentKind::Pdf) return pages.pdf(sheets);
  if (choice.kind != DocumentKind::PwgRaster && choice.kind != DocumentKind::Urf) return {};
  std::vector<GreyImage> pictures;
  for (const Sheet& sheet : sheets) {
    pictures.push_back(pages.raster(sheet, choice.dpiX, choice.dpiY));
    // One page that yields no pixels gives up the whole document, so a job is never sent with a
    // page missing.
    if (pictures.back().pixels.empty()) return {};
  }
  return rasterDocument(choice.kind == DocumentKind::Urf ? RasterFormat::Urf : RasterFormat::Pwg,
                        pictures, choice.dpiX, choice.dpiY, choice.rasterType);
}

TestDrawing pageTestEnvelope(const AddressStarts& starts, Turn turn, const PageSettings& settings) {
  // Turned onto the portrait sheet, the end that lies at the sheet's top goes in first:
  // landscape has the envelope's right end there, reverse landscape its left end.
  const LeadingEnd leading = turn == Turn::Landscape          ? LeadingEnd::Right
                             : turn == Turn::ReverseLandscape ? LeadingEnd::Left
                                                              : LeadingEnd::Unknown;
  // The parameter is the turn in effect, while settings.turn only tells its origin: Landscape
  // under a setting of Printer reads "as the printer prefers".
  const std::string turned =
      turn == Turn::Printer
          ? std::string("not turned (the envelope's own page)")
          : std::string(turnName(turn)) + " (" +
                (settings.turn == Turn::Printer ? "as the printer prefers" : "as set") + ")";
  return testEnvelope(starts, leading,
                      {"turn: " + turned, "shift-right: " + lengthText(settings.shiftRight) +
                                              ", shift-down: " + lengthText(settings.shiftDown)});
}

}  // namespace kestrun::platform
