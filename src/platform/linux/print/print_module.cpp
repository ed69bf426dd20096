// The print module's interface over its targets.

#include "platform/linux/print/print_targets.h"

namespace kestrun::platform {

namespace {

class Print final : public PrintModule {
 public:
  OpenedTarget openCups(const std::string& queue, PrintFormat format,
                        std::chrono::milliseconds timeout) override {
    return openCupsTarget(queue, format, timeout);
  }
  OpenedTarget openIpp(const std::string& uri, PrintFormat format,
                       std::chrono::milliseconds timeout) override {
    return openIppTarget(uri, format, timeout);
  }
  OpenedTarget openPdf(const std::string& path) override { return openPdfTarget(path); }
  bool cupsHasDefaultDestination() override { return platform::cupsHasDefaultDestination(); }
};

}  // namespace

PrintModule& printModule() {
  static Print print;
  return print;
}

}  // namespace kestrun::platform
