#pragma once

// Sample addresses for the printer's tests and benchmarks, and the bytes of their envelope.

#include <string>

#include "books/address_book.h"
#include "envelope/print_job.h"
#include "envelope/printer_channel.h"
#include "platform/memory/memory_printer.h"

namespace kestrun::testing {

// Plain addresses whose lines fit and have no letters below the baseline, for tests that
// check where the lines are printed.
inline Books plainBooks() {
  Books books;
  books.returnBook.slots[1] = {"Ada Hill", "12 Fern Row", "Port Alder", "BC", "V0N 1A0"};
  books.mailingBook.slots[1] = {"Lena Marchand", "88 Rue Cartier", "Lac-Brome", "ON", "E4L 1B2"};
  books.returnChoice = 1;
  books.mailingChoice = 1;
  return books;
}

// Addresses with bytes that a cooked terminal or a careless writer would change: a lone LF,
// a CR, ESC, flow-control and high bytes.
inline Books sampleBooks() {
  Books books;
  books.returnBook.slots[2] = {"Marta Ojeda", "17 Harrow Lane\n", "Quill Bay", "NS",
                               "B3K\x11"
                               "5T2"};
  books.mailingBook.slots[4] = {"Dr. \x82mile Vachon", "Suite\r9, 400 Larch St", "Thornbury", "ON",
                                "\x13N0H 2P0\x7f\xff"};
  books.returnChoice = 2;
  books.mailingChoice = 4;
  return books;
}

// The bytes of one envelope of `books`, as the channel writes them.
inline std::string envelopeBytes(const Books& books) {
  platform::MemoryPrinter printer;
  PrinterChannel channel(printer);
  printEnvelope(channel, books);
  return std::string(printer.bytes.begin(), printer.bytes.end());
}

}  // namespace kestrun::testing
