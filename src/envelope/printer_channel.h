#pragma once

// The one output channel to the printer: 80 print positions, the column kept as the bytes go
// out, CR always followed by LF, a line end when a line is full, and an item moved to the next
// line when it does not fit in what is left of this one.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kestrun {

class PrinterChannel {
 public:
  static constexpr int kWidth = 80;

  explicit PrinterChannel(platform::PrinterPort& port) : port_(port) {}
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;

  // Prints one item: a line end first when it does not fit on what is left of the line.
  void printText(std::string_view text);
  // CR LF; the column goes back to 0.
  void endLine();
  // Blanks up to print position n (1 is the first of a line), counted modulo the width; a
  // line end first when the column is already past it.
  void moveToPosition(int position);
  // The envelope is complete.
  void endJob();
  // Closes the device if it was opened; the end of the program.
  void close();

 private:
  // Adds one byte to the pending bytes of the current operation and keeps the column.
  void put(std::uint8_t byte);
  void putLineEnd();
  // Hands the operation's bytes to the device, opening it first when nothing was ever printed.
  void flush();

  platform::PrinterPort& port_;
  bool open_ = false;
  int column_ = 0;
  std::string pending_;
};

}  // namespace kestrun
