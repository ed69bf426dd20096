/*
 * Decides what LPT1 prints to and passes jobs on to it. Opening takes a named target or, when no
 * name is given, looks for a default: the CUPS default destination first, then the first default
 * device that exists. The opened target is kept until the port is closed or opened again, and
 * writes and the ends of jobs and runs go to it. What an error code cannot say is gathered in the
 * notes.
 */
#include "platform/printers/printer_port.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

#include "platform/posix/module_loader.h"
#include "platform/printers/print_module.h"
#include "platform/printers/target_table.h"

namespace kestrun::platform {

namespace {

Result<PrintModule*> loadPrintModule() {
  return moduleInterface<PrintModule>("print", "kestrun_print_module");
}

}  // namespace

LinuxPrinterPort::LinuxPrinterPort() : LinuxPrinterPort(PrinterPortOptions{}) {}
LinuxPrinterPort::LinuxPrinterPort(PrinterPortOptions options) : options_(std::move(options)) {
  // Filled in once here, so that the code below can call the loader without checking for one.
  if (!options_.printModule) options_.printModule = loadPrintModule;
}
// Nobody could be told of what the target would still wait for: it is let go.
LinuxPrinterPort::~LinuxPrinterPort() = default;

ErrorCode LinuxPrinterPort::open() {
  // The old target goes before the new one is sought, so a failed open leaves none and write()
  // then reports DeviceUnavailable.
  target_.reset();
  // The environment wins over the settings file.
  const char* setting = std::getenv("KESTRUN_LPT1");
  // A variable set to nothing counts as not set.
  std::string_view value =
      setting != nullptr && *setting != '\0' ? std::string_view(setting) : options_.printer;
  // A command's own choice (kestrun merge --to) wins over both.
  if (chosen_) value = *chosen_;
  // An empty choice from setTarget() also overrides both settings and leads to the default search.
  OpenedTarget opened = value.empty() ? openDefault() : openNamed(value);
  if (!opened.ok()) return opened.error;
  // Success without a target is turned into an error, so None means that target_ can be used.
  if (!opened.value) return ErrorCode::DeviceUnavailable;
  target_ = std::move(opened.value);
  // The flag belongs to the port and each open makes a new target, which has to be told again.
  if (runAtEnd_) target_->writeRunAtEnd();
  return ErrorCode::None;
}

// Only remembered: an open target stays as it is, and a setting that cannot be opened fails in the
// next open().
ErrorCode LinuxPrinterPort::setTarget(std::string_view setting) {
  chosen_ = std::string(setting);
  return ErrorCode::None;
}

ErrorCode LinuxPrinterPort::endRun() {
  if (!target_) return ErrorCode::None;
  return target_->endRun();
}

OpenedTarget LinuxPrinterPort::openNamed(std::string_view value) {
  const TargetChoice choice = chooseTarget(value);
  PrintModule* module = nullptr;
  if (choice.kind->needsModule) {
    // The module is loaded only for the targets that need it.
    Result<PrintModule*> loaded = options_.printModule();
    if (!loaded.ok()) {
      notes_.add(loaded.reason);
      return {ErrorCode::DeviceUnavailable, nullptr};
    }
    module = loaded.value;
  }
  const TargetRequest request{std::string(choice.address), choice.format, options_.timeout, notes_,
                              options_.page};
  return choice.kind->open(request, module);
}

OpenedTarget LinuxPrinterPort::openDefault() {
  // No module is no CUPS: the devices remain.
  const Result<PrintModule*> module = options_.printModule();
  // A module that cannot be loaded counts as no default destination, so the search goes on to the
  // devices.
  const CupsDefault cups =
      module.ok() ? module.value->cupsDefaultDestination(options_.timeout) : CupsDefault::None;
  if (cups == CupsDefault::Found) {
    return module.value->openCups(
        {"", PrintFormat::Automatic, options_.timeout, notes_, options_.page});
  }
  // A silent spooler ends the search here: the devices are tried only after CupsDefault::None.
  if (cups == CupsDefault::NoAnswer) return {ErrorCode::DeviceTimeout, nullptr};
  for (const std::string& path : options_.defaultDevices) {
    struct stat info {};
    // The first path that exists settles the search. If it cannot be opened, its error is returned
    // and later paths are not tried.
    if (::stat(path.c_str(), &info) == 0) {
      return openDeviceTarget({path, PrintFormat::Automatic, options_.timeout, notes_});
    }
  }
  if (!module.ok()) notes_.add(module.reason);
  notes_.add(noPrinterNote(module.ok()));
  return {ErrorCode::DeviceUnavailable, nullptr};
}

// What was looked for, and how to choose a printer.
std::string LinuxPrinterPort::noPrinterNote(bool askedCups) const {
  std::string devices;
  for (std::size_t i = 0; i < options_.defaultDevices.size(); ++i) {
    // Three devices a, b and c read "a, b or c"; two read "a or b".
    devices += (i == 0                                    ? ""
                : i + 1 == options_.defaultDevices.size() ? " or "
                                                          : ", ") +
               options_.defaultDevices[i];
  }
  std::string note = "no printer: KESTRUN_LPT1 is not set, ";
  note += askedCups ? "CUPS has no default destination" : "CUPS could not be asked";
  note += " and there is no " + devices +
          "; choose one with KESTRUN_LPT1 (pdf:FILE, cups:QUEUE, ipp://HOST/PATH)";
  if (!options_.settingsFile.empty()) note += " or with printer = in " + options_.settingsFile;
  return note;
}

ErrorCode LinuxPrinterPort::printTestEnvelope(std::span<const std::uint8_t> sample) {
  const ErrorCode opened = open();
  if (opened != ErrorCode::None) return opened;
  // The result is kept while the target is closed, which happens whether or not the envelope was
  // printed.
  const ErrorCode printed = target_->printTestEnvelope(addressStarts(sample));
  close();
  return printed;
}

ErrorCode LinuxPrinterPort::write(std::span<const std::uint8_t> bytes) {
  if (!target_) return ErrorCode::DeviceUnavailable;
  return target_->write(bytes);
}

ErrorCode LinuxPrinterPort::endJob() {
  // Without a target there is no job to end, so this succeeds where write() fails.
  if (!target_) return ErrorCode::None;
  return target_->endJob();
}

void LinuxPrinterPort::close() {
  // The target finishes before it is destroyed; with none open, closing does nothing.
  if (target_) target_->finish();
  target_.reset();
}

}  // namespace kestrun::platform
