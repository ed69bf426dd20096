#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrun::platform {

class PrinterTarget;

struct PrinterPortOptions {
  // A device that accepts no byte for this long has timed out.
  std::chrono::milliseconds timeout{30'000};
  // What LPT1 is when KESTRUN_LPT1 is not set: the first of these that exists.
  std::vector<std::string> defaultDevices{"/dev/usb/lp0", "/dev/lp0"};
};

// What LPT1 stands for on this machine, chosen by KESTRUN_LPT1 when the port is opened:
//   not set           the first of /dev/usb/lp0 and /dev/lp0 that exists
//   PATH              a character device: a printer, a serial line, a terminal
//   file:PATH         jobs appended to a regular file, created when missing
//   socket://HOST[:PORT]  a raw network printer, one connection per envelope (port 9100)
//   cups:QUEUE, cups: one raw job per envelope on a CUPS queue (or the default one)
class LinuxPrinterPort : public PrinterPort {
 public:
  LinuxPrinterPort();
  explicit LinuxPrinterPort(PrinterPortOptions options);
  ~LinuxPrinterPort() override;

  ErrorCode open() override;
  ErrorCode write(std::span<const std::uint8_t> bytes) override;
  ErrorCode endJob() override;
  void close() override;

 private:
  PrinterPortOptions options_;
  std::unique_ptr<PrinterTarget> target_;
};

}  // namespace kestrun::platform
