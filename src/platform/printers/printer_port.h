#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/printers/printer_target.h"

namespace kestrun::platform {

class PrintModule;

struct PrinterPortOptions {
  // A device that accepts no byte for this long has timed out.
  std::chrono::milliseconds timeout{30'000};
  // What LPT1 is when KESTRUN_LPT1 is not set and CUPS has no default destination: the first
  // of these that exists.
  std::vector<std::string> defaultDevices{"/dev/usb/lp0", "/dev/lp0"};
  // The print module (CUPS, IPP, PDF), asked for when a target needs it; the reason when it
  // cannot be had. By default kestrun-print.so, loaded at first use.
  std::function<Result<PrintModule*>()> printModule;
  // The printer of the settings file, in the form of KESTRUN_LPT1, which wins over it.
  std::string printer;
  // The turn and the shift of the printed page, from the settings file.
  PageSettings page;
  // The settings file, for the note that tells how to choose a printer; empty where there is
  // none to be had.
  std::string settingsFile;
};

// What LPT1 stands for on this machine, chosen by KESTRUN_LPT1 (or, where it is not set, the
// printer of the settings file) when the port is opened: a target of the table
// (target_table.cpp) that the value names, or, with no value, the CUPS default destination
// when there is one, else the first of the default devices that exists.
class LinuxPrinterPort : public PrinterPort {
 public:
  LinuxPrinterPort();
  explicit LinuxPrinterPort(PrinterPortOptions options);
  ~LinuxPrinterPort() override;

  ErrorCode open() override;
  ErrorCode write(std::span<const std::uint8_t> bytes) override;
  ErrorCode endJob() override;

  // The run is over: the target finishes what it still has to do with the envelopes sent
  // (an IPP printer's last jobs, waited for up to the timeout) before it is closed.
  void close() override;

  // A command's choice of LPT1, in place of KESTRUN_LPT1; and its run of many envelopes.
  ErrorCode setTarget(std::string_view setting) override;
  void writeRunAtEnd() override { runAtEnd_ = true; }
  ErrorCode endRun() override;

  // Opens the port, prints the test envelope as one job and closes the port. `sample` is the
  // stream of an envelope, which tells where its addresses start.
  ErrorCode printTestEnvelope(std::span<const std::uint8_t> sample);

  // What the run has to tell the user after its end, where an error message cannot say it:
  // the print module or a font that is not installed, an envelope that the printer aborted.
  const std::vector<std::string>& notes() const { return notes_.all(); }

 private:
  OpenedTarget openNamed(std::string_view value);
  OpenedTarget openDefault();
  std::string noPrinterNote(bool askedCups) const;

  PrinterPortOptions options_;
  PrinterNotes notes_;  // before the target, which keeps a reference to it
  std::unique_ptr<PrinterTarget> target_;
  std::optional<std::string> chosen_;  // the setting a command chose
  bool runAtEnd_ = false;
};

}  // namespace kestrun::platform
