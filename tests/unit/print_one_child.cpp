// A child of the printer tests: prints one envelope of the sample books to the target given
// first, with the port's timeout given second (in milliseconds), and ends with the error code
// as its exit status. Run as root it becomes nobody first, so that libcups keeps what it
// remembers in the home folder the test gave it rather than in /etc/cups/ssl.
//
// The tests start it afresh rather than forking themselves: a test's printer threads may hold
// a lock of the memory allocator at the moment of a fork, and the forked copy would then wait
// for it for ever.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "unit/printer_test_support.h"

int main(int argc, char** argv) {
  if (argc != 3) return 125;
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 126;
  ::setenv("KESTRUN_LPT1", argv[1], 1);
  kestrun::platform::PrinterPortOptions options = kestrun::testing::linkedPrintModule();
  options.timeout = std::chrono::milliseconds(std::stoll(argv[2]));
  kestrun::platform::LinuxPrinterPort port(options);
  kestrun::PrinterChannel channel(port);
  return static_cast<int>(kestrun::testing::printOne(channel, kestrun::testing::plainBooks()));
}
