#pragma once

#include "platform/platform.h"
#include "platform/posix/command_console.h"
#include "platform/posix/posix_files.h"
#include "platform/printers/printer_port.h"

namespace kestrun::platform {

// The machine of the commands beside the program on Linux: POSIX files, the printer port as
// the program has it (KESTRUN_LPT1 or the settings file, or the target a command names),
// standard output and error.
class PosixCommandPlatform : public CommandPlatform {
 public:
  // `printer`: the settings file's printer and page placement, as the program has them.
  explicit PosixCommandPlatform(PrinterPortOptions printer = {}) : printer_(std::move(printer)) {}

  FileSystem& files() override { return files_; }
  PrinterPort& printer() override { return printer_; }
  CommandConsole& commandConsole() override { return console_; }
  void finish() override;

 private:
  PosixFileSystem files_;
  LinuxPrinterPort printer_;
  PosixCommandConsole console_;
};

}  // namespace kestrun::platform
