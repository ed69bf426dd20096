#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrun::platform {

// A printer that keeps the bytes it receives, and fails on demand: at open, at the N-th byte
// (counted from 1 over the whole run), or at the end of a job.
class MemoryPrinter : public PrinterPort {
 public:
  ErrorCode open() override;
  ErrorCode write(std::span<const std::uint8_t> data) override;
  ErrorCode endJob() override;
  void close() override;
  ErrorCode setTarget(std::string_view setting) override;
  void writeRunAtEnd() override { runAtEnd = true; }
  ErrorCode endRun() override;

  // Faults to inject.
  ErrorCode failOpen = ErrorCode::None;
  struct ByteFault {
    std::size_t byteNumber;
    ErrorCode code;
  };
  std::optional<ByteFault> failAtByte;
  ErrorCode failEndJob = ErrorCode::None;
  ErrorCode failEndRun = ErrorCode::None;

  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> jobEnds;  // the byte count at each successful endJob
  bool isOpen = false;
  int opens = 0;
  int writes = 0;
  int jobs = 0;
  int closes = 0;
  std::string target;      // what setTarget named
  bool runAtEnd = false;   // writeRunAtEnd was asked for
  int runEnds = 0;
  // A byte or an end of job that arrived while the device was not open.
  bool misuse = false;
};

}  // namespace kestrun::platform
