#pragma once

// The print module, kestrun-print.so: every target that needs libcups or the page renderer
// (cairo, fontconfig). The binary opens it the first time an envelope goes to such a target.

#include <chrono>
#include <string>

#include "platform/printers/printer_target.h"

namespace kestrun::platform {

// What a CUPS queue or an IPP printer is sent.
enum class PrintFormat {
  Automatic,  // the raw stream where the printer takes PCL, the rendered page otherwise
  Pcl,        // always the raw stream
  Page,       // always the rendered page (PDF, or PWG raster where the printer takes no PDF)
};

enum class CupsDefault {
  None,      // no default destination, or no spooler at all
  Found,     // a default destination that cups: targets print to
  NoAnswer,  // a spooler that did not answer within the timeout
};

// Each target notes in `notes` what its failures' messages cannot say (a font to install); the
// notes outlive the target.
class PrintModule {
 public:
  // A CUPS queue; empty for the default destination.
  virtual OpenedTarget openCups(const std::string& queue, PrintFormat format,
                                std::chrono::milliseconds timeout, PrinterNotes& notes) = 0;
  // An IPP Everywhere printer at an ipp:// or ipps:// URI.
  virtual OpenedTarget openIpp(const std::string& uri, PrintFormat format,
                               std::chrono::milliseconds timeout, PrinterNotes& notes) = 0;
  // The run's envelopes as the pages of one PDF file.
  virtual OpenedTarget openPdf(const std::string& path, PrinterNotes& notes) = 0;
  // Whether CUPS has a default destination (the server's, or one the user set), asked within
  // the timeout.
  virtual CupsDefault cupsDefaultDestination(std::chrono::milliseconds timeout) = 0;

 protected:
  ~PrintModule() = default;  // the module's one instance lives as long as the process
};

}  // namespace kestrun::platform

// The module's entry point: its interface, or null when it was built for another version.
extern "C" kestrun::platform::PrintModule* kestrun_print_module(int version);
