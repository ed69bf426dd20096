// LPT1 as an IPP Everywhere printer (ipp:// or ipps://): one Print-Job per envelope. The
// printer is asked what it takes; it gets the raw stream where it lists PCL, else the page as
// the virtual PCL printer lays it out, as PDF, PWG raster or URF, on the printer's portrait
// sheet turned as it feeds the envelope and inside its margins (page_job.h). Each request is
// made within the device timeout from its start (ipp_request.h).

#include <cups/cups.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/printers/pages/envelope_pages.h"
#include "platform/printers/pages/ipp_answers.h"
#include "platform/printers/pages/ipp_request.h"
#include "platform/printers/pages/page_job.h"
#include "platform/printers/pages/print_targets.h"
#include "platform/printers/pages/printer_media.h"
#include "platform/printers/pages/printer_state.h"
#include "platform/printers/signal_held.h"

namespace kestrun::platform {

namespace {

class IppTarget : public PrinterTarget {
 public:
  IppTarget(IppUri printer, PrintFormat format, std::chrono::milliseconds timeout,
            PrinterNotes& notes, const FontFinder& findFonts, const PageSettings& page)
      : link_(std::move(printer)),
        format_(format),
        timeout_(timeout),
        notes_(notes),
        page_(page),
        pages_(findFonts, false, notes) {}
  IppTarget(const IppTarget&) = delete;
  IppTarget& operator=(const IppTarget&) = delete;

  // With the page forced every envelope is one, and the fonts are found at once; otherwise
  // only when a printer needs the page.
  bool usable() { return format_ != PrintFormat::Page || pages_.ready() == ErrorCode::None; }

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    stream_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    pages_.feed(bytes);
    return ErrorCode::None;
  }

  ErrorCode endJob() override {
    pages_.finishJob();
    const std::string stream = std::move(stream_);
    stream_.clear();
    SignalHeld held(SIGPIPE);  // a write to a closed connection fails
    return print(stream);
  }

  // At the end of the run no next envelope will tell of the last jobs: they are waited for
  // (the timeout at most, all told), and one that the printer aborted or canceled is noted.
  // A printer that cannot be asked, or is still printing then, is left to it.
  void finish() override {
    if (outstanding_.empty()) return;
    SignalHeld held(SIGPIPE);  // a write to a closed connection fails
    const auto giveUpAt = std::chrono::steady_clock::now() + timeout_;
    const auto left = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
          giveUpAt - std::chrono::steady_clock::now());
    };
    for (auto rest = std::chrono::milliseconds(20);; rest = std::min(rest * 2, kBusyRest)) {
      if (!noteFinishedJobs(left())) break;
      if (outstanding_.empty() || left() <= std::chrono::milliseconds(0)) break;
      std::this_thread::sleep_for(std::min(rest, left()));
    }
    outstanding_.clear();
  }

 private:
  ErrorCode print(const std::string& stream) {
    ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kDescribingAttributes)), nullptr,
                  kDescribingAttributes);
    const IppAnswer asked = link_.request(request, timeout_);
    ippDelete(request);
    const ErrorCode refused = requestError(asked);
    const PrinterDescription printer =
        refused == ErrorCode::None ? describePrinter(asked.answer) : PrinterDescription{};
    ippDelete(asked.answer);
    if (refused != ErrorCode::None) return refused;
    if (printer.stopped) return stoppedPrinterError(printer.reasons);
    const PrinterAbilities& abilities = printer.abilities;

    const DocumentChoice choice = chooseDocument(abilities, format_);
    if (choice.kind == DocumentKind::None) {
      notes_.add(
          "the printer at " + link_.printer().uri + " takes " +
          (format_ == PrintFormat::Pcl ? std::string("no PCL") : "nothing this program sends") +
          " (it lists " + listedFormats(abilities.formats) + ")");
      return ErrorCode::DeviceUnavailable;
    }
    if (choice.kind != DocumentKind::Pcl && pages_.ready() != ErrorCode::None) {
      return ErrorCode::DeviceUnavailable;
    }
    const EnvelopeMedia media = chooseEnvelopeMedia(abilities);
    std::string document;
    if (choice.kind == DocumentKind::Pcl) {
      document = stream;
    } else {
      // The pages turned as the printer feeds the envelope, inside its margins.
      const Turn turn = printerTurn(page_.turn, abilities.landscapePreferred);
      if (!testStarts_ && pages_.jobPages().empty()) return ErrorCode::None;  // no mark, no page
      TestDrawing test;
      const std::vector<Sheet> sheets =
          jobSheets(pages_, testStarts_, turn, page_, media.margins, notes_, test);
      document = sheetDocument(pages_, choice, sheets);
      if (document.empty()) return ErrorCode::DeviceIOError;
    }
    const bool scaling = std::find(abilities.scaling.begin(), abilities.scaling.end(), "none") !=
                         abilities.scaling.end();

    const ErrorCode earlier = earlierJobsFailure();
    if (earlier != ErrorCode::None) return earlier;
    const int envelope = ++envelopes_;
    // A printer busy with another job takes this one when it is done, as a printer that is
    // busy takes the next bytes: asked again until it has been busy for the timeout.
    const auto giveUpAt = std::chrono::steady_clock::now() + timeout_;
    for (auto rest = std::chrono::milliseconds(20);; rest = std::min(rest * 2, kBusyRest)) {
      int job = 0;
      const ErrorCode submitted = submit(choice, media, scaling, document, job);
      if (submitted == ErrorCode::None) outstanding_.push_back({job, envelope});
      if (submitted != ErrorCode::DeviceTimeout || requestTimedOut_ ||
          std::chrono::steady_clock::now() + rest >= giveUpAt) {
        return submitted;
      }
      std::this_thread::sleep_for(rest);
    }
  }

  // A request to the printer, or about one of its jobs: the target comes first, as the
  // printer expects it.
  ipp_t* newRequest(ipp_op_t operation, int job = 0) const {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 link_.printer().uri.c_str());
    if (job > 0) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
  }

  // The error of a request: none when it was answered with success. Whether it ended at its
  // deadline is kept, to tell from a printer that answers that it is busy.
  ErrorCode requestError(const IppAnswer& answer) {
    requestTimedOut_ = answer.error == ErrorCode::DeviceTimeout;
    if (answer.error != ErrorCode::None) return answer.error;
    const ipp_status_t status = ippGetStatusCode(answer.answer);
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? ErrorCode::None : refusedRequestError(status);
  }

  // `scaling`: the printer can be told not to scale the page.
  ErrorCode submit(const DocumentChoice& choice, const EnvelopeMedia& media, bool scaling,
                   const std::string& document, int& job) {
    ipp_t* request = newRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "KESTRUN envelope");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 choice.format.c_str());
    if (choice.kind == DocumentKind::Pcl) {
      if (!choice.media.empty()) {
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, choice.media.c_str());
      }
    } else {
      addPageAttributes(request, media, scaling);
    }
    const IppAnswer answer = link_.request(request, timeout_, document);
    ippDelete(request);
    ErrorCode error = requestError(answer);
    job = jobIdOf(answer.answer);
    ippDelete(answer.answer);
    if (error == ErrorCode::None && job <= 0) error = ErrorCode::DeviceIOError;
    return error;
  }

  // What became of the jobs sent before, which the printer was still printing when the last
  // envelope was done: a printer takes a job as a DeskJet takes the bytes of one into its
  // buffer, and a failure to print it is reported at the next envelope, as that printer's
  // next write would have failed. Jobs that it has printed are forgotten.
  ErrorCode earlierJobsFailure() {
    return forgetFinishedJobs([](const SentJob&, int) { return false; }, timeout_);
  }

  // Asks after each job still printing: one in a final state, or that the printer no longer
  // knows of, is forgotten. `unprinted(job, state)` is told of each that the printer aborted
  // or canceled, and ends the walk with DeviceIOError by returning false. The error of a
  // request that could not be made (each within `within`) ends it too.
  template <typename Unprinted>
  ErrorCode forgetFinishedJobs(Unprinted unprinted, std::chrono::milliseconds within) {
    for (auto job = outstanding_.begin(); job != outstanding_.end();) {
      int state = 0;
      const ErrorCode asked = askJobState(job->id, within, state);
      if (asked == ErrorCode::DeviceUnavailable) {
        job = outstanding_.erase(job);  // a job the printer no longer knows of
        continue;
      }
      if (asked != ErrorCode::None) return asked;
      if (state != IPP_JSTATE_CANCELED && state != IPP_JSTATE_ABORTED &&
          state != IPP_JSTATE_COMPLETED) {
        ++job;
        continue;
      }
      const SentJob finished = *job;
      job = outstanding_.erase(job);
      if (state != IPP_JSTATE_COMPLETED && !unprinted(finished, state))
        return ErrorCode::DeviceIOError;
    }
    return ErrorCode::None;
  }

  ErrorCode askJobState(int job, std::chrono::milliseconds within, int& state) {
    static const char* const wanted[] = {"job-state"};
    ipp_t* request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES, job);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    const IppAnswer answer = link_.request(request, within);
    ippDelete(request);
    const ErrorCode asked = requestError(answer);
    state = jobStateOf(answer.answer);
    ippDelete(answer.answer);
    return asked;
  }

  // Asks after each job still printing, each request within `within`: a job in a final state
  // is forgotten, and noted if it did not print. False when the printer could not be asked.
  bool noteFinishedJobs(std::chrono::milliseconds within) {
    if (within <= std::chrono::milliseconds(0)) return false;
    const auto note = [this](const SentJob& job, int state) {
      notes_.add(std::string("the printer ") +
                 (state == IPP_JSTATE_ABORTED ? "aborted " : "canceled ") +
                 whichEnvelope(job.envelope, envelopes_));
      return true;
    };
    return forgetFinishedJobs(note, within) == ErrorCode::None;
  }

  IppPrinterLink link_;
  PrintFormat format_;
  std::chrono::milliseconds timeout_;
  PrinterNotes& notes_;
  PageSettings page_;
  EnvelopePages pages_;
  std::string stream_;
  bool requestTimedOut_ = false;  // the last request ended at its deadline
  struct SentJob {
    int id;
    int envelope;  // 1 for the run's first envelope sent to the printer
  };
  std::vector<SentJob> outstanding_;  // jobs sent and not yet seen printed
  int envelopes_ = 0;                 // envelopes sent so far
};

}  // namespace

OpenedTarget openIppTarget(const TargetRequest& request, const FontFinder& findFonts) {
  std::optional<IppUri> printer = IppUri::parse(request.address);
  if (!printer) return {ErrorCode::DeviceUnavailable, nullptr};
  auto target = std::make_unique<IppTarget>(std::move(*printer), request.format, request.timeout,
                                            request.notes, findFonts, request.page);
  if (!target->usable()) return {ErrorCode::DeviceUnavailable, nullptr};
  return {ErrorCode::None, std::move(target)};
}

}  // namespace kestrun::platform
