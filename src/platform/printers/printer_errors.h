#pragma once

// What a printer's failures read as, whatever target LPT1 stands for: one table from errno to
// the program's error, so that one errno reads the same under a device, a file, a PDF file or
// a network printer, and the status lines of a parallel or USB printer.

#include "platform/errors.h"

namespace kestrun::platform {

// The error for an errno that handing bytes to the printer failed with.
ErrorCode printerWriteError(int error);
// The error for an errno that reaching a spooler or a network printer failed with: one that
// does not answer has timed out, one that refuses or cannot be found is not there.
ErrorCode printerConnectError(int error);
// The error that a printer's status byte (as LPGETSTATUS gives it) explains, after a write
// that the driver failed with EIO.
ErrorCode errorFromPrinterStatus(int status);

}  // namespace kestrun::platform
