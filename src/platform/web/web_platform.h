#pragma once

// The program's machine in a web browser: the page's canvas and keys (one session), the
// books in the browser's storage, the browser's print dialog as the printer. The page is
// the console: its keys are standard input and its screen standard output, so an error
// report, "*Break*" and "Hit any key to return to system" stand on the screen.

#include "platform/platform.h"
#include "platform/web/web_files.h"
#include "platform/web/web_printer.h"
#include "platform/web/web_session.h"

namespace kestrun::platform {

class WebPlatform : public Platform {
 public:
  Display& display() override { return session_.display(); }
  Keyboard& keyboard() override { return session_.keyboard(); }
  Clock& clock() override { return session_.clock(); }
  FileSystem& files() override { return files_; }
  PrinterPort& printer() override { return printer_; }
  SystemConsole& systemConsole() override { return console_; }
  bool startUp() override { return true; }
  // Tells the page that the program has ended.
  void shutdown() override;

 private:
  class PageConsole : public SystemConsole {
   public:
    bool stdinIsConsole() override { return true; }
    bool stdoutIsConsole() override { return true; }
    // The core has written the text on the screen; the browser's console keeps it as well.
    void write(std::string_view text) override;
  };

  WebSession session_;
  WebFileSystem files_;
  WebPrinterPort printer_;
  PageConsole console_;
  bool ended_ = false;
};

}  // namespace kestrun::platform
