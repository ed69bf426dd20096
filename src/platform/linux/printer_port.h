#pragma once

#include "platform/platform.h"

namespace kestrun::platform {

// What LPT1 stands for on this machine.
class LinuxPrinterPort : public PrinterPort {
 public:
  ErrorCode open() override;
  ErrorCode write(std::span<const std::uint8_t> bytes) override;
  ErrorCode endJob() override;
  void close() override;
};

}  // namespace kestrun::platform
