#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/posix/command_console.h"
#include "platform/posix/posix_files.h"
#include "platform/printers/printer_port.h"

namespace kestrun::platform {

// The books folder that the settings file names, as the program reads it.
struct BooksSetting {
  std::string folder;        // its `books =`; empty for none
  std::string settingsFile;  // the file, to name it when the folder is not one
  const char* home = nullptr;
};

// The machine of the commands beside the program on Linux: POSIX files, the printer port as
// the program has it (KESTRUN_LPT1 or the settings file, or the target a command names),
// the books folder as the program has it, standard output and error.
class PosixCommandPlatform : public CommandPlatform {
 public:
  // `printer`: the settings file's printer and page placement; `books`: its books folder.
  explicit PosixCommandPlatform(PrinterPortOptions printer = {}, BooksSetting books = {})
      : printer_(std::move(printer)), books_(std::move(books)) {}

  FileSystem& files() override { return files_; }
  PrinterPort& printer() override { return printer_; }
  CommandConsole& commandConsole() override { return console_; }
  bool booksFolder(std::string_view given, std::string& folder, std::string& problem) override;
  void finish() override;

 private:
  PosixFileSystem files_;
  LinuxPrinterPort printer_;
  BooksSetting books_;
  PosixCommandConsole console_;
};

}  // namespace kestrun::platform
