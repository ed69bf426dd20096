#pragma once

// The kinds of thing that LPT1 can stand for, behind one small interface.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace kestrun::platform {

// What the user is told on standard error once the program has ended and the terminal is
// given back, where an error message cannot say it: a part of the program or a font that is
// not installed, an envelope that the printer aborted after it was sent. Each note is told once.
class PrinterNotes {
 public:
  void add(std::string note) {
    for (const std::string& known : notes_) {
      if (known == note) return;
    }
    notes_.push_back(std::move(note));
  }
  const std::vector<std::string>& all() const { return notes_; }

 private:
  std::vector<std::string> notes_;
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
};

struct OpenedTarget {
  ErrorCode error = ErrorCode::None;
  std::unique_ptr<PrinterTarget> target;
};

// A character device (printer, serial line, terminal) at a path.
OpenedTarget openDeviceTarget(const std::string& path, std::chrono::milliseconds timeout);
// A regular file that the jobs are appended to.
OpenedTarget openFileTarget(const std::string& path, std::chrono::milliseconds timeout);
// A raw network printer; `address` is HOST[:PORT].
OpenedTarget openSocketTarget(const std::string& address, std::chrono::milliseconds timeout);
// The error that a printer's status byte (as LPGETSTATUS gives it) explains, after a write
// that the driver failed with EIO.
ErrorCode errorFromPrinterStatus(int status);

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

}  // namespace kestrun::platform
