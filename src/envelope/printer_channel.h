#pragma once

// The one output channel to the printer.

#include <string_view>

#include "platform/platform.h"

namespace kestrun {

class PrinterChannel {
 public:
  explicit PrinterChannel(platform::PrinterPort& port) : port_(port) {}
  void printText(std::string_view text);
  void endLine();
  void moveToPosition(int position);
  // The envelope is complete.
  void endJob();
  // Closes the device if it was opened; the end of the program.
  void close();

 private:
  platform::PrinterPort& port_;
  bool open_ = false;
  int column_ = 0;
};

}  // namespace kestrun
