#pragma once

#include <vector>

#include "platform/platform.h"

namespace kestrun::platform {

// A printer that keeps the bytes it receives.
class MemoryPrinter : public PrinterPort {
 public:
  ErrorCode open() override { ++opens; return ErrorCode::None; }
  ErrorCode write(std::span<const std::uint8_t> data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return ErrorCode::None;
  }
  ErrorCode endJob() override { ++jobs; return ErrorCode::None; }
  void close() override { ++closes; }

  std::vector<std::uint8_t> bytes;
  int opens = 0;
  int jobs = 0;
  int closes = 0;
};

}  // namespace kestrun::platform
