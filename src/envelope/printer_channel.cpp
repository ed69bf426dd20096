#include "envelope/printer_channel.h"

namespace kestrun {

// Filled in with the print job.
void PrinterChannel::printText(std::string_view) {}
void PrinterChannel::endLine() {}
void PrinterChannel::moveToPosition(int) {}
void PrinterChannel::endJob() {}
void PrinterChannel::close() {}

}  // namespace kestrun
