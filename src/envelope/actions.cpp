#include "envelope/actions.h"

namespace kestrun {

// Filled in with the envelope preview and the print job.
void printEnvelope(PrinterChannel&, const Books&) {}

}  // namespace kestrun
