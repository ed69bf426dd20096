// How long after a printer stops taking bytes the program reports "Device timeout", with the
// real 30 s timeout: a network printer that stops reading a large job part way, and a
// terminal-type device that nobody reads. Both run at once, so the figure takes half a minute.
//
//   build/kestrun_printer_stall_bench

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/printers/printer_port.h"
#include "support/loopback_printer.h"
#include "support/pty_printer.h"

namespace {

using namespace kestrun;
using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A job that no socket or terminal buffer holds whole.
const std::string& largeJob() {
  static const std::string job(64 << 20, 'x');
  return job;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void socketPrinterStops() {
  // The printer reads the first 8 MB of the job, then nothing more, holding the connection.
  testing::LoopbackPrinter printer(testing::LoopbackPrinter::Ending::StopsReading, 8u << 20);
  platform::PrinterPortOptions options;  // the real timeout
  // Only this program's own printer target; nothing else reads the setting meanwhile.
  ::setenv("KESTRUN_LPT1", printer.uri().c_str(), 1);
  platform::LinuxPrinterPort port(options);
  const ErrorCode opened = port.open();
  ::unsetenv("KESTRUN_LPT1");
  if (opened != ErrorCode::None) return;
  const Clock::time_point start = Clock::now();
  const ErrorCode result = port.write(bytesOf(largeJob()));
  const Clock::time_point end = Clock::now();
  std::printf(
      "socket printer that stops reading a 64 MB job after 8 MB: %s %.2f s after its "
      "last read (%.2f s after the job began)\n",
      result == ErrorCode::DeviceTimeout ? "Device timeout" : "NO TIMEOUT",
      secondsBetween(printer.lastRead(), end), secondsBetween(start, end));
  port.close();
}

void terminalNobodyReads() {
  const testing::PtyPrinter printer;  // whose master is never read
  platform::PrinterPortOptions options;
  options.defaultDevices = {printer.path()};  // LPT1 unset: the first default device
  platform::LinuxPrinterPort port(options);
  if (port.open() != ErrorCode::None) return;
  const Clock::time_point start = Clock::now();
  const ErrorCode result = port.write(bytesOf(largeJob()));
  const Clock::time_point end = Clock::now();
  std::printf(
      "terminal device that nobody reads: %s %.2f s after the job began (its buffer "
      "fills at once)\n",
      result == ErrorCode::DeviceTimeout ? "Device timeout" : "NO TIMEOUT",
      secondsBetween(start, end));
  port.close();
}

}  // namespace

int main() {
  // The terminal's port is opened before the socket's sets KESTRUN_LPT1.
  ::unsetenv("KESTRUN_LPT1");
  std::thread terminal(terminalNobodyReads);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  socketPrinterStops();
  terminal.join();
  return 0;
}
