#include "platform/linux/printer_port.h"

namespace kestrun::platform {

// Filled in with the print job.
ErrorCode LinuxPrinterPort::open() { return ErrorCode::DeviceUnavailable; }
ErrorCode LinuxPrinterPort::write(std::span<const std::uint8_t>) {
  return ErrorCode::DeviceUnavailable;
}
ErrorCode LinuxPrinterPort::endJob() { return ErrorCode::None; }
void LinuxPrinterPort::close() {}

}  // namespace kestrun::platform
