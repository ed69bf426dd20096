#pragma once

// Main menu choice 5: the envelope's print job on the printer channel.

#include "books/address_book.h"
#include "envelope/printer_channel.h"

namespace kestrun {

void printEnvelope(PrinterChannel& printer, const Books& books);

}  // namespace kestrun
