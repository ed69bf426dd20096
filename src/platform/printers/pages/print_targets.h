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

// Each opens the target that the request names, its page's fonts found by `findFonts`.
OpenedTarget openCupsTarget(const TargetRequest& request, const FontFinder& findFonts);
OpenedTarget openIppTarget(const TargetRequest& request, const FontFinder& findFonts);
OpenedTarget openPdfTarget(const TargetRequest& request, const FontFinder& findFonts);
CupsDefault cupsDefaultDestination(std::chrono::milliseconds timeout);

// The module's interface over these functions, its fonts found by `findFonts`.
class PrintTargets final : public PrintModule {
 public:
  explicit PrintTargets(FontFinder findFonts = [] { return EnvelopeFonts::find(); })
      : findFonts_(std::move(findFonts)) {}
  ~PrintTargets() = default;

  OpenedTarget openCups(const TargetRequest& request) override {
    return openCupsTarget(request, findFonts_);
  }
  OpenedTarget openIpp(const TargetRequest& request) override {
    return openIppTarget(request, findFonts_);
  }
  OpenedTarget openPdf(const TargetRequest& request) override {
    return openPdfTarget(request, findFonts_);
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
