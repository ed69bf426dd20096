// The CSV reader from arbitrary bytes, its columns found in the header or named in order or by
// header name as --columns names them: see fuzz_contacts.h for what it checks.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "commands/vcard_reader.h"
#include "fuzz_contacts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t block = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  const int naming = in.ConsumeIntegralInRange(0, 2);
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  kestrun::commands::ColumnChoice columns;
  std::string error;
  if (naming == 1) {
    REQUIRE(kestrun::commands::parseColumns("name,street,-,city,province,postal code", columns,
                                            error));
  } else if (naming == 2) {
    REQUIRE(kestrun::commands::parseColumns("n=name,s=street,c=city", columns, error));
  }
  kestrun::fuzzing::checkReading(bytes, columns, block);
  return 0;
}
