/*
 * Records printed bytes and job ends, and returns the faults set on it. Calls out of order are
 * still carried out, but they set a misuse flag that nothing here clears.
 */
#include "platform/memory/memory_printer.h"

namespace kestrun::platform {

ErrorCode MemoryPrinter::open() {
  ++opens;
  if (isOpen) misuse = true;
  if (failOpen != ErrorCode::None) return failOpen;
  isOpen = true;
  return ErrorCode::None;
}

ErrorCode MemoryPrinter::write(std::span<const std::uint8_t> data) {
  ++writes;
  if (!isOpen) misuse = true;
  for (std::uint8_t byte : data) {
    // With byteNumber 3, two bytes are kept and the third fails, as does each later attempt until
    // the fault is changed.
    if (failAtByte && bytes.size() + 1 == failAtByte->byteNumber) return failAtByte->code;
    bytes.push_back(byte);
  }
  return ErrorCode::None;
}

ErrorCode MemoryPrinter::endJob() {
  if (!isOpen) misuse = true;
  if (failEndJob != ErrorCode::None) return failEndJob;
  ++jobs;
  jobEnds.push_back(bytes.size());
  return ErrorCode::None;
}

ErrorCode MemoryPrinter::setTarget(std::string_view setting) {
  // The target has to be named before the first open, even a failed one.
  if (opens > 0) misuse = true;
  target = std::string(setting);
  return ErrorCode::None;
}

ErrorCode MemoryPrinter::endRun() {
  if (failEndRun != ErrorCode::None) return failEndRun;
  ++runEnds;
  return ErrorCode::None;
}

void MemoryPrinter::close() {
  ++closes;
  if (!isOpen) misuse = true;
  isOpen = false;
}

}  // namespace kestrun::platform
