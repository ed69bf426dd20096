#include "envelope/print_job.h"

#include <string>

namespace kestrun {

namespace {

constexpr std::string_view kFixedPitchFont = "\x1b(s0p12h6T";
constexpr std::string_view kProportionalFont = "\x1b(s1p4101T";
constexpr int kMailingPosition = 50;

// A font selection is sent one byte per item, then a byte 0, on a line of its own.
void selectFont(PrinterChannel& printer, std::string_view command) {
  for (char c : command) printer.printText(std::string_view(&c, 1));
  printer.printText(std::string_view("\0", 1));
  printer.endLine();
}

// The four lines of an address; `position` 0 starts each line at the left margin.
void printAddress(PrinterChannel& printer, const AddressRecord& address, int position) {
  for (const std::string& text : envelopeLines(address)) {
    if (position != 0) printer.moveToPosition(position);
    printer.printText(text);
    printer.endLine();
  }
}

}  // namespace

void printEnvelope(PrinterChannel& printer, const Books& books) {
  const AddressRecord& from =
      books.returnBook.slots.at(static_cast<std::size_t>(slotOfChoice(books.returnChoice)));
  const AddressRecord& to =
      books.mailingBook.slots.at(static_cast<std::size_t>(slotOfChoice(books.mailingChoice)));

  selectFont(printer, kFixedPitchFont);
  printAddress(printer, from, 0);
  for (int count = 1; count <= 4; ++count) printer.endLine();
  selectFont(printer, kProportionalFont);
  printAddress(printer, to, kMailingPosition);
  printer.printText("\x0c");
  printer.endLine();
  printer.printText("\x1b");
  printer.printText("E");
  printer.endLine();
  printer.endJob();
}

}  // namespace kestrun
