#pragma once

#include <memory>

#include "platform/linux/posix_files.h"
#include "platform/linux/printer_port.h"
#include "platform/platform.h"
#include "platform/posix/command_console.h"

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
  CommandConsole& commandConsole() override { return commands_; }
  bool startUp() override;
  void shutdown() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  PosixFileSystem files_;
  LinuxPrinterPort printer_;
  PosixCommandConsole commands_;
};

}  // namespace kestrun::platform
