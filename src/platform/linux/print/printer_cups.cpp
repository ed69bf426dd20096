// LPT1 as a CUPS queue: each envelope is one raw job, created at its first byte and finished
// when its last byte has been handed over, so that the spooler prints it at once.

#include <cups/cups.h>
#include <signal.h>

#include <ctime>

#include "platform/linux/printer_target.h"

namespace kestrun::platform {

namespace {

// Writing to a spooler connection that has gone away must fail the write, not end the process
// with SIGPIPE: the signal is held back during the call and a SIGPIPE it raised is taken away.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeHeld() {
    if (!alreadyPending_) {
      const timespec none{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
  bool alreadyPending_ = false;
};

ErrorCode jobRefused() {
  switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_FORBIDDEN:
      return ErrorCode::DeviceUnavailable;
    default:
      return ErrorCode::DeviceIOError;
  }
}

class CupsTarget : public PrinterTarget {
 public:
  explicit CupsTarget(std::string queue) : queue_(std::move(queue)) {}
  ~CupsTarget() override {
    // A job cut short by a failure keeps what was handed over, as a printer would.
    if (job_ != 0) (void)endJob();
  }
  CupsTarget(const CupsTarget&) = delete;
  CupsTarget& operator=(const CupsTarget&) = delete;

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    SigpipeHeld held;
    if (job_ == 0) {
      const ErrorCode started = startJob();
      if (started != ErrorCode::None) return started;
    }
    if (bytes.empty()) return ErrorCode::None;
    const http_status_t status =
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()),
                             bytes.size());
    return status == HTTP_STATUS_CONTINUE ? ErrorCode::None : ErrorCode::DeviceIOError;
  }

  ErrorCode endJob() override {
    if (job_ == 0) return ErrorCode::None;
    SigpipeHeld held;
    job_ = 0;
    return cupsFinishDocument(CUPS_HTTP_DEFAULT, destination_.c_str()) == IPP_STATUS_OK
               ? ErrorCode::None
               : ErrorCode::DeviceIOError;
  }

 private:
  ErrorCode startJob() {
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue_.empty() ? nullptr : queue_.c_str(), nullptr);
    if (dest == nullptr) return ErrorCode::DeviceUnavailable;
    destination_ = dest->name;
    cupsFreeDests(1, dest);

    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, destination_.c_str(), "KESTRUN envelope",
                                  0, nullptr);
    if (job == 0) return jobRefused();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, destination_.c_str(), job, "envelope",
                          CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
      cupsCancelJob2(CUPS_HTTP_DEFAULT, destination_.c_str(), job, 0);
      return ErrorCode::DeviceIOError;
    }
    job_ = job;
    return ErrorCode::None;
  }

  std::string queue_;
  std::string destination_;
  int job_ = 0;
};

}  // namespace

OpenedTarget openCupsTarget(const std::string& queue) {
  return {ErrorCode::None, std::make_unique<CupsTarget>(queue)};
}

}  // namespace kestrun::platform
