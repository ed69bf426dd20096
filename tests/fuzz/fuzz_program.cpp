// The whole program on the memory machine with fuzzed book files, keys and faults of the
// files and the printer: every run ends (normally, with a report or with a break) with exit
// code 0 and one shutdown, no book file left open, the printer used only while open, and no
// byte of a book changed but in its last 128 bytes, where an added line may go.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/program.h"
#include "fuzz_check.h"
#include "platform/memory/memory_platform.h"

namespace {

using namespace kestrun;
using platform::Key;
using platform::KeyName;

constexpr std::array<ErrorCode, 6> kFaults{ErrorCode::DeviceIOError, ErrorCode::DiskFull,
                                           ErrorCode::DiskNotReady,  ErrorCode::DeviceTimeout,
                                           ErrorCode::OutOfPaper,    ErrorCode::DeviceFault};

ErrorCode someFault(FuzzedDataProvider& in) {
  return kFaults[in.ConsumeIntegralInRange<std::size_t>(0, kFaults.size() - 1)];
}

void armFaults(FuzzedDataProvider& in, platform::MemoryPlatform& machine) {
  platform::MemoryFileSystem& files = machine.fileSystem;
  platform::MemoryPrinter& printer = machine.printerMemory;
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 1:
      files.freeSpace = in.ConsumeIntegralInRange<std::size_t>(0, 200);
      break;
    case 2:
      files.writeFault = someFault(in);
      break;
    case 3:
      files.syncFault = someFault(in);
      break;
    case 4:
      files.closeFault = someFault(in);
      break;
    case 5:
      files.readFault = someFault(in);
      files.readFaultAfter = in.ConsumeIntegralInRange<std::size_t>(0, 4000);
      break;
    case 6:
      printer.failOpen = ErrorCode::DeviceUnavailable;
      break;
    case 7:
      printer.failAtByte = platform::MemoryPrinter::ByteFault{
          in.ConsumeIntegralInRange<std::size_t>(1, 400), someFault(in)};
      break;
    case 8:
      printer.failEndJob = someFault(in);
      break;
    default:
      break;  // mostly no fault
  }
}

// Keys: mostly characters (the menu digits and Enter among them), now and then a named key.
Key nextKey(FuzzedDataProvider& in) {
  const std::uint8_t byte = in.ConsumeIntegral<std::uint8_t>();
  if (byte != 0xFF) return Key::character(byte);
  static constexpr std::array<KeyName, 10> kNamed{
      KeyName::Left,   KeyName::Right,    KeyName::Home,      KeyName::End, KeyName::Insert,
      KeyName::Delete, KeyName::CtrlLeft, KeyName::CtrlRight, KeyName::Up,  KeyName::CtrlBreak};
  return Key::named(kNamed[in.ConsumeIntegralInRange<std::size_t>(0, kNamed.size() - 1)]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  platform::MemoryPlatform machine;
  machine.console.stdinConsole = in.ConsumeBool();
  machine.console.stdoutConsole = in.ConsumeBool();
  std::array<std::optional<std::string>, 2> books;
  const std::array<const char*, 2> names{"RETADD.DAT", "MAILADD.DAT"};
  for (std::size_t b = 0; b < books.size(); ++b) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) continue;  // missing now and then
    books[b] = in.ConsumeRandomLengthString(1000);
    machine.fileSystem.put(names[b], *books[b]);
  }
  armFaults(in, machine);
  while (in.remaining_bytes() > 0) machine.keys.press(nextKey(in));

  REQUIRE(run(machine) == 0);
  REQUIRE(machine.shutdowns == 1);
  REQUIRE(machine.fileSystem.openNow == 0);
  REQUIRE(!machine.printerMemory.misuse);
  for (std::size_t b = 0; b < books.size(); ++b) {
    if (!books[b]) continue;
    const std::string& before = *books[b];
    const std::string& after = machine.fileSystem.contents(names[b]);
    const std::size_t kept = before.size() > 128 ? before.size() - 128 : 0;
    REQUIRE(after.size() >= before.size());
    REQUIRE(after.compare(0, kept, before, 0, kept) == 0);
  }
  return 0;
}
