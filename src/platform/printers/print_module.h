#pragma once

// The print module, kestrun-print.so: every target that needs libcups or the page renderer
// (cairo, fontconfig). The binary opens it the first time an envelope goes to such a target.

#include <chrono>

#include "platform/printers/printer_target.h"

namespace kestrun::platform {

enum class CupsDefault {
  None,      // no default destination, or no spooler at all
  Found,     // a default destination that cups: targets print to
  NoAnswer,  // a spooler that did not answer within the timeout
};

// Each target notes in the request's notes what its failures' messages cannot say (a font to
// install).
class PrintModule {
 public:
  // A CUPS queue (the request's address; empty for the default destination).
  virtual OpenedTarget openCups(const TargetRequest& request) = 0;
  // An IPP Everywhere printer at an ipp:// or ipps:// URI.
  virtual OpenedTarget openIpp(const TargetRequest& request) = 0;
  // The run's envelopes as the pages of one PDF file at a path.
  virtual OpenedTarget openPdf(const TargetRequest& request) = 0;
  // Whether CUPS has a default destination (the server's, or one the user set), asked within
  // the timeout.
  virtual CupsDefault cupsDefaultDestination(std::chrono::milliseconds timeout) = 0;

 protected:
  ~PrintModule() = default;  // the module's one instance lives as long as the process
};

}  // namespace kestrun::platform

// The module's entry point: its interface, or null when it was built for another version.
extern "C" kestrun::platform::PrintModule* kestrun_print_module(int version);
