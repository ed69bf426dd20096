// The vCard reader from arbitrary bytes after a BEGIN:VCARD: see fuzz_contacts.h for what it
// checks.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_contacts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t block = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string bytes = "BEGIN:VCARD\r\n" + in.ConsumeRemainingBytesAsString();
  kestrun::fuzzing::checkReading(bytes, {}, block);
  return 0;
}
