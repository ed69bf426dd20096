#pragma once

// The printed page's turn and shift in the browser: the settings file's `turn`, `shift-right`
// and `shift-down`, kept by the page per site in the browser's storage and set from its
// controls beside the screen. Each value reads by the settings file's own rules
// (settings.h): the page asks the program whether a value reads before it keeps it, and the
// program reads the kept values again for each envelope.

#include "platform/printers/pages/page_placement.h"

namespace kestrun::platform {

// Lets the page ask whether a value reads (Module.page.readSetting); called once, at start.
void offerSettingsToPage();

// The page as the kept settings place it: not turned (the envelope's own page) and not moved
// where none is kept. A kept value that does not read (the storage edited by hand) is left
// at its default, and the browser's console says so.
PagePlacement pagePlacement();

}  // namespace kestrun::platform
