#pragma once

// The sheets of a job that a page target prints: its printed pages placed on what it prints,
// as the settings and the printer say (page_placement.h), and the test envelope.

#include <span>
#include <string>
#include <vector>

#include "platform/printers/pages/envelope_pages.h"
#include "platform/printers/pages/page_placement.h"
#include "platform/printers/pages/printer_state.h"
#include "platform/printers/printer_target.h"

namespace kestrun::platform {

// For a printer: each page turned `turn` onto the printer's sheet, shifted by the settings and
// moved inside the sheet's `margins`; how far the margins moved a page is noted.
std::vector<Sheet> printerSheets(const EnvelopePages& pages, std::span<const PrintedPage> job,
                                 Turn turn, const PageSettings& settings, const Margins& margins,
                                 PrinterNotes& notes);

// The sheets of a job that a printer is sent: while the test envelope is printed (`testStarts`
// given), its drawing (kept in `test`) turned and shifted but not moved, since its rulers show
// where the margins are; else the job's pages as printerSheets places them.
std::vector<Sheet> jobSheets(const EnvelopePages& pages,
                             const std::optional<AddressStarts>& testStarts, Turn turn,
                             const PageSettings& settings, const Margins& margins,
                             PrinterNotes& notes, TestDrawing& test);

// For a file: each page on the envelope's own page, or turned onto a printer's sheet where the
// settings turn it; shifted, and not moved, since no printer's margins are known.
std::vector<Sheet> fileSheets(std::span<const PrintedPage> job, const PageSettings& settings);

// The document of the sheets in the chosen format: PDF, PWG raster or URF; empty when it
// cannot be made.
std::string sheetDocument(const EnvelopePages& pages, const DocumentChoice& choice,
                          std::span<const Sheet> sheets);

// The test envelope for a page target that turns it `turn` (Printer: not turned), shifted by
// the settings, with where the turn came from: the setting, or the printer where the setting
// leaves it to the printer.
TestDrawing pageTestEnvelope(const AddressStarts& starts, Turn turn, const PageSettings& settings);

}  // namespace kestrun::platform
