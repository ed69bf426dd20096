#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "platform/printers/printer_port.h"
#include "platform/session.h"

namespace kestrun::platform {

class ScreenshotDisplay;

// The program's machine on Linux: the session chosen for the run (the terminal, or a window
// of its own: display_choice.h) as display, keyboard, clock and system console; POSIX files,
// the printer port, and the screenshots of KESTRUN_SCREENSHOTS.
class LinuxPlatform : public Platform {
 public:
  // `printer` sets what LPT1 is (the settings file's printer, turn and shift).
  explicit LinuxPlatform(Session& session, PrinterPortOptions printer = {});
  ~LinuxPlatform() override;

  Display& display() override;
  Keyboard& keyboard() override { return session_.keyboard(); }
  Clock& clock() override { return session_.clock(); }
  FileSystem& files() override { return files_; }
  PrinterPort& printer() override { return printer_; }
  SystemConsole& systemConsole() override { return session_.console(); }
  bool startUp() override;
  void shutdown() override;

  // The folder of the books (--books; the current directory unless set), and their names.
  void setBooksFolder(std::string folder, std::vector<std::string> books) {
    files_.setFolder(std::move(folder), std::move(books));
  }

 private:
  Session& session_;
  std::unique_ptr<ScreenshotDisplay> screenshots_;  // with KESTRUN_SCREENSHOTS set
  bool started_ = false;
  bool shutDown_ = false;
  PosixFileSystem files_;
  LinuxPrinterPort printer_;
};

}  // namespace kestrun::platform
