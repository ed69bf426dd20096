// LPT1 as a CUPS queue: one job per envelope. A queue whose printer takes PCL (a raw queue, or
// one that lists application/vnd.hp-PCL) gets the raw stream, as a job created at the
// envelope's first byte and finished at its last, so that the spooler prints it at once. Any
// other queue (a driverless one among them) gets the page as the virtual PCL printer lays it
// out, as a PDF on #10 envelope media, for CUPS to convert for its printer.
//
// The spooler is reached on a connection of the target's own, on which no call takes longer
// than the device timeout: one that stops answering gives "Device timeout", as a printer that
// stops taking bytes does.

#include <cups/cups.h>

#include <optional>
#include <string_view>

#include "platform/printers/pages/envelope_pages.h"
#include "platform/printers/pages/ipp_request.h"
#include "platform/printers/pages/print_targets.h"
#include "platform/printers/pages/printer_state.h"
#include "platform/printers/pages/sigpipe_held.h"

namespace kestrun::platform {

namespace {

// A connection to the spooler (the server that libcups is set up for: CUPS_SERVER,
// client.conf, the local socket) on which each call ends once the timeout has passed since the
// call began, all of libcups' own retries included (ipp_request.h).
class Spooler {
 public:
  explicit Spooler(std::chrono::milliseconds timeout) : timeout_(timeout) {}
  ~Spooler() { close(); }
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  // One call to libcups, whose time starts when this is made and ends with it: made in the
  // call's own expression (`cupsSomething(spooler.call(), ...)`), it stands for the connection
  // until the end of that expression.
  class Call {
   public:
    explicit Call(Spooler& spooler) : spooler_(spooler) {
      spooler_.deadline_.emplace(spooler_.timeout_);
      if (spooler_.http_ != nullptr) {
        spooler_.deadline_->governWaits(spooler_.http_, kLookSeconds);
        spooler_.deadline_->watch(spooler_.http_);
      }
    }
    ~Call() {
      spooler_.deadline_->release();
      if (spooler_.deadline_->gaveUp()) spooler_.timedOut_ = true;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    operator http_t*() const { return spooler_.http_; }
    RequestDeadline& deadline() const { return *spooler_.deadline_; }

   private:
    Spooler& spooler_;
  };

  // Connects unless connected; a spooler that cannot be reached is unavailable.
  ErrorCode connect() {
    if (http_ != nullptr) return ErrorCode::None;
    deadline_.emplace(timeout_);
    ErrorCode error = ErrorCode::None;
    http_ = connectWithin(cupsServer(), ippPort(), cupsEncryption(), *deadline_, error);
    deadline_->release();
    if (error == ErrorCode::DeviceTimeout) timedOut_ = true;
    return error;
  }
  void close() {
    if (http_ != nullptr) httpClose(http_);
    http_ = nullptr;
  }

  // The connection for the next call to libcups.
  Call call() { return Call(*this); }
  // Asks the spooler something small, to know that it answers: libcups, not finding a named
  // queue, goes on to look for it on its default connection, which waits for a spooler that
  // has stopped answering for a minute at a time, again and again. The request is the
  // program's own, so that it ends at its deadline whatever the spooler sends, and a spooler
  // that redirects it is not there.
  ErrorCode ping() {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    IppAnswer answer;
    {
      const Call connection = call();
      answer = exchangeIpp(connection, request, "/", {}, connection.deadline());
    }
    ippDelete(request);
    ippDelete(answer.answer);
    if (answer.error == ErrorCode::DeviceTimeout) timedOut_ = true;
    return answer.error;
  }
  // Whether a call gave up waiting.
  bool timedOut() const { return timedOut_; }
  // `error` for a call that failed, unless it failed by waiting too long.
  ErrorCode failed(ErrorCode error) const { return timedOut_ ? ErrorCode::DeviceTimeout : error; }

 private:
  std::chrono::milliseconds timeout_;
  http_t* http_ = nullptr;
  std::optional<RequestDeadline> deadline_;  // of the call being made, or of the last one
  bool timedOut_ = false;
};

ErrorCode jobRefused(const Spooler& spooler) {
  const ipp_status_t status = cupsLastError();
  return spooler.failed(status <= IPP_STATUS_OK_EVENTS_COMPLETE ? ErrorCode::DeviceIOError
                                                                : refusedRequestError(status));
}

std::vector<std::string> splitList(const char* list) {
  std::vector<std::string> values;
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    values.emplace_back(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return values;
}

// A queue takes PCL when it lists it, or when it is raw: a queue without a driver (which the
// spooler says accepts any type, and hands over unchanged), or one that takes nothing but
// bytes of no named type. `info` is null for a server that cannot say: as before, raw.
bool takesPcl(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
  if (model != nullptr && std::string_view(model) == "Local Raw Printer") return true;
  if (info == nullptr) return true;
  ipp_attribute_t* formats = cupsFindDestSupported(http, dest, info, "document-format");
  bool pcl = false;
  bool onlyRaw = true;
  for (int i = 0; formats != nullptr && i < ippGetCount(formats); ++i) {
    const std::string_view format = ippGetString(formats, i, nullptr);
    if (format == kPclFormat) pcl = true;
    if (format != "application/octet-stream" && format != "application/vnd.cups-raw") {
      onlyRaw = false;
    }
  }
  return pcl || onlyRaw;
}

class CupsTarget : public PrinterTarget {
 public:
  CupsTarget(std::string queue, PrintFormat format, std::chrono::milliseconds timeout,
             PrinterNotes& notes, const FontFinder& findFonts)
      : queue_(std::move(queue)),
        format_(format),
        spooler_(timeout),
        pages_(findFonts, false, notes) {}
  ~CupsTarget() override {
    // A raw job cut short by a failure keeps what was handed over, as a printer would; a
    // spooler that stopped answering is not waited for again.
    if (job_ != 0 && !spooler_.timedOut()) {
      SigpipeHeld held;
      (void)cupsFinishDestDocument(spooler_.call(), dest_, info_);
    }
    forgetQueue();
  }
  CupsTarget(const CupsTarget&) = delete;
  CupsTarget& operator=(const CupsTarget&) = delete;

  // With the page forced every envelope is one, and the fonts are found at once; otherwise
  // only when a printer needs the page.
  bool usable() { return format_ != PrintFormat::Page || pages_.ready() == ErrorCode::None; }

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    pages_.feed(bytes);
    SigpipeHeld held;
    if (!started_) {
      const ErrorCode started = startJob();
      if (started != ErrorCode::None) return started;
    }
    if (job_ == 0 || bytes.empty()) return ErrorCode::None;
    const http_status_t status = cupsWriteRequestData(
        spooler_.call(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return status == HTTP_STATUS_CONTINUE ? ErrorCode::None
                                          : spooler_.failed(ErrorCode::DeviceIOError);
  }

  ErrorCode endJob() override {
    pages_.finishJob();
    if (!started_) return ErrorCode::None;
    started_ = false;
    SigpipeHeld held;
    ErrorCode ended = ErrorCode::None;
    if (job_ != 0) {
      job_ = 0;
      ended = finished();
    } else {
      ended = printPage();
    }
    forgetQueue();
    spooler_.close();
    return ended;
  }

 private:
  // At the envelope's first byte: the queue is found and asked what it takes; a raw job is
  // started at once.
  ErrorCode startJob() {
    const ErrorCode connected = spooler_.connect();
    if (connected != ErrorCode::None) return connected;
    const ErrorCode answered = spooler_.ping();
    if (answered != ErrorCode::None) return answered;
    dest_ = cupsGetNamedDest(spooler_.call(), queue_.empty() ? nullptr : queue_.c_str(), nullptr);
    if (dest_ == nullptr) return spooler_.failed(ErrorCode::DeviceUnavailable);
    const char* state = cupsGetOption("printer-state", dest_->num_options, dest_->options);
    if (state != nullptr && std::string_view(state) == "5") {
      return stoppedPrinterError(
          splitList(cupsGetOption("printer-state-reasons", dest_->num_options, dest_->options)));
    }
    info_ = cupsCopyDestInfo(spooler_.call(), dest_);
    if (spooler_.timedOut()) return ErrorCode::DeviceTimeout;
    const bool raw = format_ == PrintFormat::Pcl ||
                     (format_ == PrintFormat::Automatic && takesPcl(spooler_.call(), dest_, info_));
    if (!raw && pages_.ready() != ErrorCode::None) return ErrorCode::DeviceUnavailable;
    started_ = true;
    if (!raw) return ErrorCode::None;  // the page is sent whole at the end of the envelope

    return createJob(CUPS_FORMAT_RAW, 0, nullptr);
  }

  // A job on the queue with its one document started, in `format`; job_ is its id.
  ErrorCode createJob(const char* format, int count, cups_option_t* options) {
    int job = 0;
    // The queue's own description is needed to create a job on it (libcups would look the
    // queue up again by its name, and on failure on its default connection, without the
    // timeout).
    if (info_ == nullptr) return jobRefused(spooler_);
    if (cupsCreateDestJob(spooler_.call(), dest_, info_, &job, "KESTRUN envelope", count, options) >
            IPP_STATUS_OK_EVENTS_COMPLETE ||
        job == 0) {
      return jobRefused(spooler_);
    }
    if (cupsStartDestDocument(spooler_.call(), dest_, info_, job, "envelope", format, 0, nullptr,
                              1) != HTTP_STATUS_CONTINUE) {
      if (!spooler_.timedOut()) cupsCancelDestJob(spooler_.call(), dest_, job);
      return spooler_.failed(ErrorCode::DeviceIOError);
    }
    job_ = job;
    return ErrorCode::None;
  }

  ErrorCode printPage() {
    if (pages_.jobPages().empty()) return ErrorCode::None;  // nothing marked, no page
    const std::string pdf = pages_.pdf(pages_.jobPages());
    if (pdf.empty()) return ErrorCode::DeviceIOError;
    cups_option_t* options = nullptr;
    const int count = cupsAddOption("media", std::string(kEnvelopeMedia).c_str(), 0, &options);
    const ErrorCode created = createJob(CUPS_FORMAT_PDF, count, options);
    cupsFreeOptions(count, options);
    if (created != ErrorCode::None) return created;
    const int job = job_;
    job_ = 0;
    if (cupsWriteRequestData(spooler_.call(), pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
      if (!spooler_.timedOut()) cupsCancelDestJob(spooler_.call(), dest_, job);
      return spooler_.failed(ErrorCode::DeviceIOError);
    }
    return finished();
  }

  ErrorCode finished() {
    const ipp_status_t status = cupsFinishDestDocument(spooler_.call(), dest_, info_);
    return spooler_.failed(status <= IPP_STATUS_OK_EVENTS_COMPLETE ? ErrorCode::None
                                                                   : refusedRequestError(status));
  }

  void forgetQueue() {
    if (info_ != nullptr) cupsFreeDestInfo(info_);
    if (dest_ != nullptr) cupsFreeDests(1, dest_);
    info_ = nullptr;
    dest_ = nullptr;
  }

  std::string queue_;
  PrintFormat format_;
  Spooler spooler_;
  EnvelopePages pages_;
  cups_dest_t* dest_ = nullptr;   // the queue of the envelope being printed
  cups_dinfo_t* info_ = nullptr;  // and what it takes
  bool started_ = false;          // the envelope's first byte has been sent
  int job_ = 0;                   // the raw job being written
};

}  // namespace

OpenedTarget openCupsTarget(const TargetRequest& request, const FontFinder& findFonts) {
  auto target = std::make_unique<CupsTarget>(request.address, request.format, request.timeout,
                                             request.notes, findFonts);
  if (!target->usable()) return {ErrorCode::DeviceUnavailable, nullptr};
  return {ErrorCode::None, std::move(target)};
}

CupsDefault cupsDefaultDestination(std::chrono::milliseconds timeout) {
  Spooler spooler(timeout);
  // No spooler to reach is no default destination.
  if (spooler.connect() != ErrorCode::None) {
    return spooler.timedOut() ? CupsDefault::NoAnswer : CupsDefault::None;
  }
  cups_dest_t* dest = cupsGetNamedDest(spooler.call(), nullptr, nullptr);
  if (dest == nullptr) return spooler.timedOut() ? CupsDefault::NoAnswer : CupsDefault::None;
  cupsFreeDests(1, dest);
  return CupsDefault::Found;
}

}  // namespace kestrun::platform
