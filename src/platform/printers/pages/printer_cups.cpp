// LPT1 as a CUPS queue: one job per envelope. A queue whose printer takes PCL (a raw queue, or
// one that lists application/vnd.hp-PCL) gets the raw stream, as a job created at the
// envelope's first byte and finished at its last, so that the spooler prints it at once. Any
// other queue (a driverless one among them) gets the page as the virtual PCL printer lays it
// out, as a PDF of the printer's portrait sheet with the envelope turned on it as the queue
// feeds it and inside the queue's margins for #10 envelopes (page_job.h), for CUPS to convert
// for its printer.
//
// The queue is a spooler: one that accepts jobs has taken the envelope, also when it is
// paused, and holds it until it goes on. The run's jobs are followed: one that the spooler
// aborted or canceled fails the next envelope, and at the end of the run the last ones are
// waited for (the timeout at most) and a paused queue, with the envelopes that wait in it, or
// an unprinted envelope is noted.
//
// The spooler is reached on a connection of the target's own, on which no call takes longer
// than the device timeout: one that stops answering gives "Device timeout", as a printer that
// stops taking bytes does.

#include <cups/cups.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/printers/pages/cups_queue.h"
#include "platform/printers/pages/envelope_pages.h"
#include "platform/printers/pages/ipp_request.h"
#include "platform/printers/pages/page_job.h"
#include "platform/printers/pages/print_targets.h"
#include "platform/printers/pages/printer_media.h"
#include "platform/printers/pages/printer_state.h"
#include "platform/printers/signal_held.h"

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
             PrinterNotes& notes, const FontFinder& findFonts, const PageSettings& page)
      : queue_(std::move(queue)),
        format_(format),
        timeout_(timeout),
        notes_(notes),
        page_(page),
        spooler_(timeout),
        pages_(findFonts, false, notes) {}
  ~CupsTarget() override {
    // A raw job cut short by a failure keeps what was handed over, as a printer would; a
    // spooler that stopped answering is not waited for again.
    if (job_ != 0 && !spooler_.timedOut()) {
      SignalHeld held(SIGPIPE);  // a write to a closed connection fails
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
    SignalHeld held(SIGPIPE);  // a write to a closed connection fails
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
    SignalHeld held(SIGPIPE);  // a write to a closed connection fails
    ErrorCode ended = ErrorCode::None;
    if (job_ != 0) {
      ended = finished();
      job_ = 0;
    } else {
      ended = printPage();
    }
    forgetQueue();
    spooler_.close();
    return ended;
  }

  // The run's last jobs are waited for, the timeout at most: a queue that is paused, or pauses
  // meanwhile, holds them and is noted with how many wait; a job that the spooler aborted or
  // canceled is noted.
  void finish() override {
    if (sent_.empty()) return;
    SignalHeld held(SIGPIPE);  // a write to a closed connection fails
    const auto giveUpAt = std::chrono::steady_clock::now() + timeout_;
    if (spooler_.connect() != ErrorCode::None) return;
    for (auto rest = std::chrono::milliseconds(20);; rest = std::min(rest * 2, kBusyRest)) {
      const QueueStatus queue = askQueueNow();
      if (!queue.answered) break;
      const std::vector<SentJob> unprinted = forgetFinishedJobs();
      for (const SentJob& job : unprinted) {
        notes_.add("the CUPS queue " + name_ + " " + job.ending + " " +
                   whichEnvelope(job.envelope, envelopes_));
      }
      if (sent_.empty()) break;
      if (queue.stopped) {
        notes_.add(pausedQueueNote(name_, queue.message, static_cast<int>(sent_.size())));
        break;
      }
      if (std::chrono::steady_clock::now() + rest >= giveUpAt) break;
      std::this_thread::sleep_for(rest);
    }
    spooler_.close();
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
    if (dest_ == nullptr) {
      if (!spooler_.timedOut()) notes_.add(missingQueueNote(queue_, queueNames(spooler_.call())));
      return spooler_.failed(ErrorCode::DeviceUnavailable);
    }
    name_ = dest_->name;
    const char* uri = cupsGetOption("printer-uri-supported", dest_->num_options, dest_->options);
    uri_ = uri != nullptr ? uri : "ipp://localhost/printers/" + name_;
    queueStatus_ = askQueueNow();
    if (spooler_.timedOut()) return ErrorCode::DeviceTimeout;
    if (!queueStatus_.accepting) {
      notes_.add(refusingQueueNote(name_, queueStatus_.message));
      return ErrorCode::DeviceUnavailable;
    }
    // An envelope that the spooler aborted or canceled since the last one fails this one, as
    // the next write to a printer that failed would.
    const ErrorCode earlier = earlierJobsFailure();
    if (earlier != ErrorCode::None) return earlier;
    info_ = cupsCopyDestInfo(spooler_.call(), dest_);
    if (spooler_.timedOut()) return ErrorCode::DeviceTimeout;
    const bool pcl = takesPcl(spooler_.call(), dest_, info_);
    if (format_ == PrintFormat::Pcl && !pcl) {
      notes_.add("the CUPS queue " + name_ + " takes no PCL (it lists " +
                 listedFormats(queueStatus_.abilities.formats) + ")");
      return ErrorCode::DeviceUnavailable;
    }
    const bool raw = format_ == PrintFormat::Pcl || (format_ == PrintFormat::Automatic && pcl);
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
    // The queue's #10 envelope with the smallest margins, and the page turned as it feeds it.
    EnvelopeMedia media = chooseEnvelopeMedia(queueStatus_.abilities);
    if (!media.entry && media.keyword.empty()) media.keyword = kEnvelopeMedia;
    const Turn turn = printerTurn(page_.turn, queueStatus_.abilities.landscapePreferred);
    if (!testStarts_ && pages_.jobPages().empty()) return ErrorCode::None;  // no mark, no page
    TestDrawing test;
    const std::vector<Sheet> sheets =
        jobSheets(pages_, testStarts_, turn, page_, media.margins, notes_, test);
    const std::string pdf = pages_.pdf(sheets);
    if (pdf.empty()) return ErrorCode::DeviceIOError;
    cups_option_t* options = nullptr;
    const auto [mediaName, mediaValue] = mediaOption(media);
    int count = cupsAddOption(mediaName.c_str(), mediaValue.c_str(), 0, &options);
    // The sheet as it is: portrait, the envelope turned on it already, and not scaled.
    count = cupsAddOption("orientation-requested", "3", count, &options);
    count = cupsAddOption("print-scaling", "none", count, &options);
    const ErrorCode created = createJob(CUPS_FORMAT_PDF, count, options);
    cupsFreeOptions(count, options);
    if (created != ErrorCode::None) return created;
    const int job = job_;
    job_ = 0;
    if (cupsWriteRequestData(spooler_.call(), pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
      if (!spooler_.timedOut()) cupsCancelDestJob(spooler_.call(), dest_, job);
      return spooler_.failed(ErrorCode::DeviceIOError);
    }
    job_ = job;
    const ErrorCode ended = finished();
    job_ = 0;
    return ended;
  }

  // The job being written (job_) is complete; the spooler has taken it.
  ErrorCode finished() {
    const ipp_status_t status = cupsFinishDestDocument(spooler_.call(), dest_, info_);
    const ErrorCode error = spooler_.failed(
        status <= IPP_STATUS_OK_EVENTS_COMPLETE ? ErrorCode::None : refusedRequestError(status));
    if (error == ErrorCode::None) sent_.push_back({job_, ++envelopes_, ""});
    return error;
  }

  QueueStatus askQueueNow() {
    const Spooler::Call connection = spooler_.call();
    return askQueue(connection, connection.deadline(), uri_);
  }

  // What became of the run's jobs: the ones that the spooler finished are forgotten, and of
  // those the ones it stopped, aborted or canceled are handed back, with how they ended. A job
  // that it no longer knows of is forgotten too.
  struct SentJob {
    int id;
    int envelope;        // 1 for the run's first envelope sent to the queue
    std::string ending;  // "aborted" or "canceled" once it ended so
  };
  std::vector<SentJob> forgetFinishedJobs() {
    std::vector<SentJob> unprinted;
    for (auto job = sent_.begin(); job != sent_.end();) {
      int state = 0;
      {
        const Spooler::Call connection = spooler_.call();
        state = jobState(connection, connection.deadline(), uri_, job->id);
      }
      if (spooler_.timedOut()) break;
      // A job stopped by a failing filter is held, unprinted, until someone restarts it.
      if (state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_CANCELED ||
          state == IPP_JSTATE_ABORTED) {
        job->ending = state == IPP_JSTATE_ABORTED   ? "aborted"
                      : state == IPP_JSTATE_STOPPED ? "stopped"
                                                    : "canceled";
        unprinted.push_back(*job);
      }
      if (state == 0 || state >= IPP_JSTATE_STOPPED) {
        job = sent_.erase(job);
      } else {
        ++job;
      }
    }
    return unprinted;
  }

  ErrorCode earlierJobsFailure() {
    if (sent_.empty()) return ErrorCode::None;
    const std::vector<SentJob> unprinted = forgetFinishedJobs();
    if (spooler_.timedOut()) return ErrorCode::DeviceTimeout;
    return unprinted.empty() ? ErrorCode::None : ErrorCode::DeviceIOError;
  }

  void forgetQueue() {
    if (info_ != nullptr) cupsFreeDestInfo(info_);
    if (dest_ != nullptr) cupsFreeDests(1, dest_);
    info_ = nullptr;
    dest_ = nullptr;
  }

  std::string queue_;
  PrintFormat format_;
  std::chrono::milliseconds timeout_;
  PrinterNotes& notes_;
  PageSettings page_;
  Spooler spooler_;
  EnvelopePages pages_;
  std::string name_;              // the queue's name, for the notes
  std::string uri_;               // its printer-uri
  QueueStatus queueStatus_;       // what it said at the envelope's first byte
  std::vector<SentJob> sent_;     // jobs the spooler took and has not finished
  int envelopes_ = 0;             // envelopes the spooler took
  cups_dest_t* dest_ = nullptr;   // the queue of the envelope being printed
  cups_dinfo_t* info_ = nullptr;  // and what it takes
  bool started_ = false;          // the envelope's first byte has been sent
  int job_ = 0;                   // the raw job being written
};

}  // namespace

OpenedTarget openCupsTarget(const TargetRequest& request, const FontFinder& findFonts) {
  auto target = std::make_unique<CupsTarget>(request.address, request.format, request.timeout,
                                             request.notes, findFonts, request.page);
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
