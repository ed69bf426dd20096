#include "platform/linux/printer_port.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "platform/linux/printer_target.h"

namespace kestrun::platform {

namespace {

OpenedTarget openConfigured(const PrinterPortOptions& options) {
  const char* setting = std::getenv("KESTRUN_LPT1");
  if (setting == nullptr || *setting == '\0') {
    for (const std::string& path : options.defaultDevices) {
      struct stat info{};
      if (::stat(path.c_str(), &info) == 0) return openDeviceTarget(path, options.timeout);
    }
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  const std::string_view value(setting);
  if (value.starts_with("file:")) {
    return openFileTarget(std::string(value.substr(5)), options.timeout);
  }
  if (value.starts_with("socket://")) {
    return openSocketTarget(std::string(value.substr(9)), options.timeout);
  }
  if (value.starts_with("cups:")) return openCupsTarget(std::string(value.substr(5)));
  return openDeviceTarget(std::string(value), options.timeout);
}

}  // namespace

LinuxPrinterPort::LinuxPrinterPort() = default;
LinuxPrinterPort::LinuxPrinterPort(PrinterPortOptions options) : options_(std::move(options)) {}
LinuxPrinterPort::~LinuxPrinterPort() { close(); }

ErrorCode LinuxPrinterPort::open() {
  target_.reset();
  OpenedTarget opened = openConfigured(options_);
  if (opened.error != ErrorCode::None) return opened.error;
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

void LinuxPrinterPort::close() { target_.reset(); }

}  // namespace kestrun::platform
