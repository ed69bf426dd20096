// The end of a network print job and a printer that stops taking bytes, on loopback sockets.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/printers/printer_port.h"
#include "printer_test_support.h"
#include "support/loopback_printer.h"

namespace kestrun {
namespace {

using platform::LinuxPrinterPort;
using platform::PrinterPortOptions;
using testing::LoopbackPrinter;
using testing::printOne;
using testing::sampleBooks;
using testing::ScopedEnvironment;
using Ending = LoopbackPrinter::Ending;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

PrinterPortOptions withTimeout(std::chrono::milliseconds timeout) {
  PrinterPortOptions options;
  options.timeout = timeout;
  return options;
}

TEST(PrinterSocketEnd, AnEnvelopeHasPrintedOnlyWhenThePrinterClosesCleanly) {
  // A send to a reset connection must fail, not end this test process.
  ::signal(SIGPIPE, SIG_DFL);
  struct Case {
    Ending ending;
    ErrorCode result;
    int rounds;  // the drops race with the job's bytes: each is tried many times
  };
  const Case cases[] = {
      {Ending::ReadsAllAndCloses, ErrorCode::None, 5},
      {Ending::RepliesAndCloses, ErrorCode::None, 5},
      {Ending::ResetsAtOnce, ErrorCode::DeviceIOError, 25},
      {Ending::ClosesAtOnce, ErrorCode::DeviceIOError, 25},
      {Ending::ReadsAllNeverCloses, ErrorCode::DeviceTimeout, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ending));
    LoopbackPrinter printer(c.ending);
    ScopedEnvironment lpt1("KESTRUN_LPT1", printer.uri());
    for (int round = 0; round < c.rounds; ++round) {
      LinuxPrinterPort port(withTimeout(std::chrono::milliseconds(500)));
      PrinterChannel channel(port);
      EXPECT_EQ(printOne(channel, sampleBooks()), c.result) << "round " << round;
    }
  }
}

TEST(PrinterSocketEnd, APrinterThatEndsItsSideAndDropsTheRestIsAnIOError) {
  ::signal(SIGPIPE, SIG_DFL);
  struct Case {
    const char* what;
    std::size_t readLimit;
    std::size_t jobSize;  // 0: the envelope
  };
  const Case cases[] = {
      {"20 bytes of the envelope", 20, 0},
      {"1 MiB of a 2 MB job", 1 << 20, 2'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackPrinter printer(Ending::HalfClosesAndDrops, c.readLimit);
    ScopedEnvironment lpt1("KESTRUN_LPT1", printer.uri());
    const std::string job =
        c.jobSize == 0 ? testing::envelopeBytes(sampleBooks()) : std::string(c.jobSize, 'x');
    // The drop races with the job's bytes and its end: each is tried many times.
    for (int round = 0; round < 40; ++round) {
      LinuxPrinterPort port(withTimeout(std::chrono::seconds(5)));
      ASSERT_EQ(port.open(), ErrorCode::None);
      ErrorCode result = port.write(bytesOf(job));
      if (result == ErrorCode::None) result = port.endJob();
      EXPECT_EQ(result, ErrorCode::DeviceIOError) << "round " << round;
    }
  }
}

TEST(PrinterSocketEnd, JobsAfterACleanEndAreWholeEachOnItsOwnConnection) {
  LoopbackPrinter printer(Ending::ReadsAllAndCloses);
  ScopedEnvironment lpt1("KESTRUN_LPT1", printer.uri());
  LinuxPrinterPort port;
  PrinterChannel channel(port);
  const std::string envelope = testing::envelopeBytes(sampleBooks());
  ASSERT_EQ(printOne(channel, sampleBooks()), ErrorCode::None);
  // Everything was taken before the job counted as printed.
  EXPECT_EQ(printer.bytesRead(), envelope.size());
  ASSERT_EQ(printOne(channel, sampleBooks()), ErrorCode::None);
  EXPECT_EQ(printer.bytesRead(), 2 * envelope.size());
}

TEST(PrinterSocketStall, APrinterThatKeepsTakingBytesIsWaitedForPastTheTimeout) {
  // The job's tail waits in the program's socket for much longer than the timeout, while the
  // printer takes a little of it every millisecond.
  LoopbackPrinter printer(Ending::ReadsSlowly);
  ScopedEnvironment lpt1("KESTRUN_LPT1", printer.uri());
  LinuxPrinterPort port(withTimeout(std::chrono::milliseconds(300)));
  ASSERT_EQ(port.open(), ErrorCode::None);
  const std::string job(2 << 20, 'x');
  EXPECT_EQ(port.write(bytesOf(job)), ErrorCode::None);
  EXPECT_EQ(port.endJob(), ErrorCode::None);
  EXPECT_EQ(printer.bytesRead(), job.size());
}

TEST(PrinterSocketStall, AfterThePrinterStopsTakingBytesNothingMoreIsSentAndItTimesOut) {
  // A job far larger than the socket buffers; the printer takes its first megabyte only.
  LoopbackPrinter printer(Ending::StopsReading, 1 << 20);
  ScopedEnvironment lpt1("KESTRUN_LPT1", printer.uri());
  LinuxPrinterPort port(withTimeout(std::chrono::seconds(2)));
  ASSERT_EQ(port.open(), ErrorCode::None);
  const std::string job(64 << 20, 'x');
  ErrorCode result = ErrorCode::None;
  std::thread writer([&] { result = port.write(bytesOf(job)); });

  // The bytes that have left the program once the buffers are full: the same for a while.
  long long stalled = -1;
  for (int stable = 0; stable < 10;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const long long sent = printer.bytesSent();
    stable = sent >= 0 && sent == stalled ? stable + 1 : 0;
    stalled = sent;
  }
  writer.join();
  EXPECT_EQ(result, ErrorCode::DeviceTimeout);
  EXPECT_GE(printer.bytesRead(), std::size_t{1} << 20);
  // No byte was handed over after the stall, so no handed-over byte restarted the wait.
  EXPECT_EQ(printer.bytesSent(), stalled);
  port.close();
}

}  // namespace
}  // namespace kestrun
