#pragma once

// The targets of the print module, also linked directly by the tests.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/printers/pages/envelope_pages.h"
#include "platform/printers/print_module.h"
#include "platform/printers/printer_target.h"

namespace kestrun::platform {

OpenedTarget openCupsTarget(const std::string& queue, PrintFormat format,
                            std::chrono::milliseconds timeout, PrinterNotes& notes,
                            const FontFinder& findFonts);
OpenedTarget openIppTarget(const std::string& uri, PrintFormat format,
                           std::chrono::milliseconds timeout, PrinterNotes& notes,
                           const FontFinder& findFonts);
OpenedTarget openPdfTarget(const std::string& path, PrinterNotes& notes,
                           const FontFinder& findFonts);
CupsDefault cupsDefaultDestination(std::chrono::milliseconds timeout);

// The module's interface over these functions, its fonts found by `findFonts`.
class PrintTargets final : public PrintModule {
 public:
  explicit PrintTargets(FontFinder findFonts = [] { return EnvelopeFonts::find(); })
      : findFonts_(std::move(findFonts)) {}
  ~PrintTargets() = default;

  OpenedTarget openCups(const std::string& queue, PrintFormat format,
                        std::chrono::milliseconds timeout, PrinterNotes& notes) override {
    return openCupsTarget(queue, format, timeout, notes, findFonts_);
  }
  OpenedTarget openIpp(const std::string& uri, PrintFormat format,
                       std::chrono::milliseconds timeout, PrinterNotes& notes) override {
    return openIppTarget(uri, format, timeout, notes, findFonts_);
  }
  OpenedTarget openPdf(const std::string& path, PrinterNotes& notes) override {
    return openPdfTarget(path, notes, findFonts_);
  }
  CupsDefault cupsDefaultDestination(std::chrono::milliseconds timeout) override {
    return platform::cupsDefaultDestination(timeout);
  }

 private:
  FontFinder findFonts_;
};

// The module's one interface, with the system's fonts.
PrintModule& printModule();

}  // namespace kestrun::platform
