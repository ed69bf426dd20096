#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/linux/posix_files.h"
#include "platform/linux/printer_port.h"
#include "platform/platform.h"

namespace kestrun::platform {

class WindowSession;

// The program's machine on Linux: the controlling terminal as screen and keyboard (or
// redirected standard input), or a window of its own (window_choice.h) when one is given;
// POSIX files, the printer device, the monotonic clock.
class LinuxPlatform : public Platform {
 public:
  explicit LinuxPlatform(WindowSession* window = nullptr);
  ~LinuxPlatform() override;

  Display& display() override;
  Keyboard& keyboard() override;
  Clock& clock() override;
  FileSystem& files() override { return files_; }
  PrinterPort& printer() override { return printer_; }
  SystemConsole& systemConsole() override;
  bool startUp() override;
  void shutdown() override;

  // The folder of the books (--books); the current directory unless set.
  void setBooksFolder(std::string folder) { files_.setFolder(std::move(folder)); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  PosixFileSystem files_;
  LinuxPrinterPort printer_;
};

}  // namespace kestrun::platform
