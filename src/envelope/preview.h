#pragma once

// Main menu choice 4: the envelope with both chosen addresses on the graphics screen.

#include "books/address_book.h"
#include "console/console.h"

namespace kestrun {

void previewEnvelope(Console& console, const Books& books);

}  // namespace kestrun
