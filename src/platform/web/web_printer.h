#pragma once

// LPT1 in the browser: the computer's own printers, through the browser's print dialog.
// Every byte the printer channel sends is laid out by one renderer that lives for the run
// (a job starts where the last one left the paper), as the `pdf:` target does; at the end
// of each envelope its pages are handed to the page, which prints them and lets the program
// go on when the dialog has closed. The raw PCL stream of the run is kept by the page too,
// for a user with a PCL printer to download.

#include "envelope/pcl_renderer.h"
#include "platform/platform.h"

namespace kestrun::platform {

class WebPrinterPort : public PrinterPort {
 public:
  ErrorCode open() override { return ErrorCode::None; }
  ErrorCode write(std::span<const std::uint8_t> bytes) override;
  ErrorCode endJob() override;
  void close() override {}

 private:
  PclRenderer renderer_;
};

}  // namespace kestrun::platform
