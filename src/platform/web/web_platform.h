#pragma once

// The program's machine in a web browser: the page's one session (its canvas, its keys, its
// clock, the page as the console), the books in the browser's storage, the browser's print
// dialog as the printer.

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
  SystemConsole& systemConsole() override { return session_.console(); }
  bool startUp() override { return session_.startUp(); }
  void shutdown() override { session_.shutdown(); }

 private:
  WebSession session_;  // the browser has one display: the page's
  WebFileSystem files_;
  WebPrinterPort printer_;
};

}  // namespace kestrun::platform
