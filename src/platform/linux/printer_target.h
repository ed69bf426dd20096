#pragma once

// The kinds of thing that LPT1 can stand for, behind one small interface.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/errors.h"

namespace kestrun::platform {

class PrinterTarget {
 public:
  virtual ~PrinterTarget() = default;
  // Hands all bytes over, or fails; the bytes before the failing one have been handed over.
  virtual ErrorCode write(std::span<const std::uint8_t> bytes) = 0;
  // The envelope is complete.
  virtual ErrorCode endJob() { return ErrorCode::None; }
};

struct OpenedTarget {
  ErrorCode error = ErrorCode::None;
  std::unique_ptr<PrinterTarget> target;
};

// A character device (printer, serial line, terminal) at a path.
OpenedTarget openDeviceTarget(const std::string& path, std::chrono::milliseconds timeout);
// A regular file that the jobs are appended to.
OpenedTarget openFileTarget(const std::string& path, std::chrono::milliseconds timeout);
// A raw network printer; `address` is HOST[:PORT].
OpenedTarget openSocketTarget(const std::string& address, std::chrono::milliseconds timeout);
// The error that a printer's status byte (as LPGETSTATUS gives it) explains, after a write
// that the driver failed with EIO.
ErrorCode errorFromPrinterStatus(int status);

// Writes all bytes to a descriptor opened non-blocking, waiting for the device as long as it
// keeps accepting bytes within `timeout`. `mapError` turns an errno into the program's code.
ErrorCode writeAllWithin(int fd, std::span<const std::uint8_t> bytes,
                         std::chrono::milliseconds timeout, bool socket,
                         ErrorCode (*mapError)(int fd, int error));

}  // namespace kestrun::platform
