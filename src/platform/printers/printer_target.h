#pragma once

// The kinds of thing that LPT1 can stand for, behind one small interface.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/notes.h"
#include "platform/platform.h"
#include "platform/printers/test_envelope.h"
#include "platform/settings.h"

namespace kestrun::platform {

// The printer's notes (notes.h), told after "kestrun: LPT1: ".
using PrinterNotes = Notes;

// What a CUPS queue or an IPP printer is sent.
enum class PrintFormat {
  Automatic,  // the raw stream where the printer takes PCL, the rendered page otherwise
  Pcl,        // always the raw stream
  Page,       // always the rendered page (PDF, or PWG raster where the printer takes no PDF)
};

class PrinterTarget {
 public:
  virtual ~PrinterTarget() = default;
  // Hands all bytes over, or fails; the bytes before the failing one have been handed over.
  virtual ErrorCode write(std::span<const std::uint8_t> bytes) = 0;
  // The envelope is complete.
  virtual ErrorCode endJob() { return ErrorCode::None; }
  // The run is over: waits (for the device's timeout at most) for what the device still has
  // to do with the envelopes sent, and notes what went wrong with them.
  virtual void finish() {}
  // The run prints many envelopes: a target that keeps the whole run in one file writes it
  // once, at endRun(), instead of anew after each envelope.
  virtual void writeRunAtEnd() {}
  // The run's last envelope has been sent: what a target writes at the end is written now.
  virtual ErrorCode endRun() { return ErrorCode::None; }
  // Prints the test envelope as one job, its address crosses at `starts`: as a PCL job of its
  // own, written and ended as an envelope is. A target that sends its printer the page draws
  // the test envelope as that page instead, while testStarts_ says it is being printed.
  virtual ErrorCode printTestEnvelope(const AddressStarts& starts) {
    const std::string pcl = testEnvelopePcl(testEnvelope(
        starts, LeadingEnd::Unknown,
        {"A PCL printer lays the envelope out itself:", "no turn or shift setting applies."}));
    testStarts_ = starts;
    ErrorCode printed = write({reinterpret_cast<const std::uint8_t*>(pcl.data()), pcl.size()});
    if (printed == ErrorCode::None) printed = endJob();
    testStarts_.reset();
    return printed;
  }

 protected:
  std::optional<AddressStarts> testStarts_;  // while the test envelope is printed
};

// How a page target puts the printed page on what it prints: the settings' turn and shift.
struct PageSettings {
  Turn turn = Turn::Printer;
  double shiftRight = 0, shiftDown = 0;  // inches, as the envelope is read
};

// A target opened, or the error that LPT1's open reports.
using OpenedTarget = Result<std::unique_ptr<PrinterTarget>>;

// What opens a target (the table of targets, target_table.h, hands it over).
struct TargetRequest {
  // What the KESTRUN_LPT1 value names: a path, HOST[:PORT], a queue or a URI.
  std::string address;
  // What a CUPS queue or an IPP printer is sent.
  PrintFormat format = PrintFormat::Automatic;
  // A device that accepts no byte for this long has timed out.
  std::chrono::milliseconds timeout{};
  // Where the target notes what its failures' messages cannot say; outlives the target.
  PrinterNotes& notes;
  // How a target that prints the page turns and shifts it.
  PageSettings page{};
};

// How far a device has got with the bytes handed to it, and when it last took one. What it
// has taken is what the kernel no longer holds for it: a socket's bytes not yet acknowledged
// by the printer, a terminal's output queue. A device whose queue cannot be read has taken
// what it accepted.
class DeviceProgress {
 public:
  using Clock = std::chrono::steady_clock;
  // How often a wait looks at the device's queue: the timeout comes at most this much late.
  static constexpr std::chrono::milliseconds kLookInterval{250};

  explicit DeviceProgress(int fd);
  // A write handed n bytes over.
  void handedOver(std::size_t n);
  // Looks at the queue; a device that has taken bytes since the last look made progress now.
  void look();
  // The bytes handed over that the device has not taken yet.
  std::int64_t queued() const;
  // Time since the device last took a byte (or, before that, since the watch began).
  Clock::duration idle() const { return Clock::now() - lastProgress_; }

 private:
  int fd_;
  std::int64_t handed_;  // with what was queued already when the watch began
  std::int64_t lastTaken_ = 0;
  Clock::time_point lastProgress_;
};

// Writes all bytes to a descriptor opened non-blocking, waiting for the device as long as it
// keeps taking bytes: "Device timeout" once it has taken none for `timeout`. `mapError` turns
// an errno into the program's code.
ErrorCode writeAllWithin(int fd, std::span<const std::uint8_t> bytes,
                         std::chrono::milliseconds timeout, bool socket,
                         ErrorCode (*mapError)(int fd, int error));

// A target that hands its bytes to a descriptor opened non-blocking (a device, a file) with
// writeAllWithin, and closes it at the end.
class DescriptorTarget : public PrinterTarget {
 public:
  DescriptorTarget(int fd, std::chrono::milliseconds timeout, ErrorCode (*mapError)(int, int))
      : fd_(fd), timeout_(timeout), mapError_(mapError) {}
  ~DescriptorTarget() override;
  DescriptorTarget(const DescriptorTarget&) = delete;
  DescriptorTarget& operator=(const DescriptorTarget&) = delete;

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    return writeAllWithin(fd_, bytes, timeout_, false, mapError_);
  }

  // A terminal-type device passes every byte unchanged: no CR or LF translation, no flow
  // control characters. Its settings are put back when the device is closed.
  bool makeRaw();

 private:
  int fd_;
  std::chrono::milliseconds timeout_;
  ErrorCode (*mapError_)(int, int);
  bool terminal_ = false;
  termios savedTerminal_{};
};

}  // namespace kestrun::platform
