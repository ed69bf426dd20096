#include "platform/printers/printer_errors.h"

#include <linux/lp.h>

#include <cerrno>

namespace kestrun::platform {

namespace {

struct PrinterErrno {
  int error;
  ErrorCode connecting;  // while a spooler or a network printer is reached
  ErrorCode writing;     // while bytes are handed over
};

constexpr PrinterErrno kPrinterErrnos[] = {
    // A device that is full, and a disk that is full or a file-size limit under a file
    // target: the printer is out of paper.
    {ENOSPC, ErrorCode::DeviceUnavailable, ErrorCode::OutOfPaper},
    {EDQUOT, ErrorCode::DeviceUnavailable, ErrorCode::OutOfPaper},
    {EFBIG, ErrorCode::DeviceUnavailable, ErrorCode::OutOfPaper},
    // Unplugged.
    {ENODEV, ErrorCode::DeviceUnavailable, ErrorCode::DeviceUnavailable},
    {ENXIO, ErrorCode::DeviceUnavailable, ErrorCode::DeviceUnavailable},
    {ETIMEDOUT, ErrorCode::DeviceTimeout, ErrorCode::DeviceTimeout},
};
// Every other errno: a connection reset or closed by the printer among them.
constexpr PrinterErrno kOtherErrno{0, ErrorCode::DeviceUnavailable, ErrorCode::DeviceIOError};

const PrinterErrno& rowOf(int error) {
  for (const PrinterErrno& row : kPrinterErrnos) {
    if (row.error == error) return row;
  }
  return kOtherErrno;
}

}  // namespace

ErrorCode printerWriteError(int error) { return rowOf(error).writing; }

ErrorCode printerConnectError(int error) { return rowOf(error).connecting; }

ErrorCode errorFromPrinterStatus(int status) {
  // The parallel-port status lines: paper out and select are active high, error active low.
  if (status & LP_POUTPA) return ErrorCode::OutOfPaper;
  if (!(status & LP_PSELECD)) return ErrorCode::DeviceTimeout;
  if (!(status & LP_PERRORP)) return ErrorCode::DeviceFault;
  return ErrorCode::DeviceIOError;
}

}  // namespace kestrun::platform
