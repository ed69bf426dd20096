#include "platform/printers/printer_port.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "platform/posix/module_loader.h"
#include "platform/printers/print_module.h"
#include "platform/printers/printer_target.h"

namespace kestrun::platform {

namespace {

PrintModule* loadPrintModule(std::string& error) {
  return moduleInterface<PrintModule>("print", "kestrun_print_module", error);
}

// A format forced in front of a cups: or ipp(s): target. It stands before the scheme, so that
// the queue name or the URI after it is taken whole: both may hold '+', ';', '?' and '#'.
PrintFormat takeFormat(std::string_view& value) {
  const auto names = [](std::string_view rest) {
    return rest.starts_with("cups:") || rest.starts_with("ipp://") || rest.starts_with("ipps://");
  };
  for (const auto& [prefix, format] :
       {std::pair{std::string_view("pcl+"), PrintFormat::Pcl}, {"page+", PrintFormat::Page}}) {
    if (value.starts_with(prefix) && names(value.substr(prefix.size()))) {
      value.remove_prefix(prefix.size());
      return format;
    }
  }
  return PrintFormat::Automatic;
}

}  // namespace

LinuxPrinterPort::LinuxPrinterPort() : LinuxPrinterPort(PrinterPortOptions{}) {}
LinuxPrinterPort::LinuxPrinterPort(PrinterPortOptions options) : options_(std::move(options)) {
  if (!options_.printModule) options_.printModule = loadPrintModule;
}
// Nobody could be told of what the target would still wait for: it is let go.
LinuxPrinterPort::~LinuxPrinterPort() = default;

ErrorCode LinuxPrinterPort::open() {
  target_.reset();
  PrintModule* module = nullptr;
  // The module is loaded only for the targets that need it.
  const auto needModule = [&]() -> PrintModule* {
    if (module != nullptr) return module;
    std::string error;
    module = options_.printModule(error);
    if (module == nullptr) notes_.add(error);
    return module;
  };

  OpenedTarget opened{ErrorCode::DeviceUnavailable, nullptr};
  const char* setting = std::getenv("KESTRUN_LPT1");
  std::string_view value = setting != nullptr ? setting : "";
  const PrintFormat format = takeFormat(value);
  if (value.empty()) {
    std::string noModule;
    module = options_.printModule(noModule);  // no module is no CUPS: the devices remain
    const CupsDefault cups =
        module != nullptr ? module->cupsDefaultDestination(options_.timeout) : CupsDefault::None;
    if (cups == CupsDefault::Found) {
      opened = module->openCups("", PrintFormat::Automatic, options_.timeout, notes_);
    } else if (cups == CupsDefault::NoAnswer) {
      opened = {ErrorCode::DeviceTimeout, nullptr};
    } else {
      for (const std::string& path : options_.defaultDevices) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
          opened = openDeviceTarget(path, options_.timeout);
          break;
        }
      }
    }
  } else if (value.starts_with("file:")) {
    opened = openFileTarget(std::string(value.substr(5)), options_.timeout);
  } else if (value.starts_with("socket://")) {
    opened = openSocketTarget(std::string(value.substr(9)), options_.timeout);
  } else if (value.starts_with("pdf:")) {
    if (needModule()) opened = module->openPdf(std::string(value.substr(4)), notes_);
  } else if (value.starts_with("cups:")) {
    if (needModule())
      opened = module->openCups(std::string(value.substr(5)), format, options_.timeout, notes_);
  } else if (value.starts_with("ipp://") || value.starts_with("ipps://")) {
    if (needModule())
      opened = module->openIpp(std::string(value), format, options_.timeout, notes_);
  } else {
    opened = openDeviceTarget(std::string(value), options_.timeout);
  }
  if (opened.error != ErrorCode::None) return opened.error;
  if (!opened.target) return ErrorCode::DeviceUnavailable;
  target_ = std::move(opened.target);
  return ErrorCode::None;
}

ErrorCode LinuxPrinterPort::write(std::span<const std::uint8_t> bytes) {
  if (!target_) return ErrorCode::DeviceUnavailable;
  return target_->write(bytes);
}

ErrorCode LinuxPrinterPort::endJob() {
  if (!target_) return ErrorCode::None;
  return target_->endJob();
}

void LinuxPrinterPort::close() {
  if (target_) target_->finish();
  target_.reset();
}

}  // namespace kestrun::platform
