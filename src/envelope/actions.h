#pragma once

// Main menu choices 4 and 5.

#include "books/address_book.h"
#include "console/console.h"
#include "envelope/printer_channel.h"

namespace kestrun {

void previewEnvelope(Console& console, const Books& books);
void printEnvelope(PrinterChannel& printer, const Books& books);

}  // namespace kestrun
