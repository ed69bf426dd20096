// LPT1 as a CUPS queue: one job per envelope. A queue whose printer takes PCL (a raw queue, or
// one that lists application/vnd.hp-PCL) gets the raw stream, as a job created at the
// envelope's first byte and finished at its last, so that the spooler prints it at once. Any
// other queue (a driverless one among them) gets the page as the virtual PCL printer lays it
// out, as a PDF on #10 envelope media, for CUPS to convert for its printer.

#include <cups/cups.h>

#include <string_view>

#include "platform/linux/print/envelope_pages.h"
#include "platform/linux/print/print_targets.h"
#include "platform/linux/print/printer_state.h"
#include "platform/linux/print/sigpipe_held.h"

namespace kestrun::platform {

namespace {

ErrorCode jobRefused() {
  const ipp_status_t status = cupsLastError();
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? ErrorCode::DeviceIOError
                                                 : refusedRequestError(status);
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
// bytes of no named type.
bool takesPcl(cups_dest_t* dest) {
  const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
  if (model != nullptr && std::string_view(model) == "Local Raw Printer") return true;
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  if (info == nullptr) return true;  // an old server that cannot say: as before, raw
  ipp_attribute_t* formats =
      cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "document-format");
  bool pcl = false;
  bool onlyRaw = true;
  for (int i = 0; formats != nullptr && i < ippGetCount(formats); ++i) {
    const std::string_view format = ippGetString(formats, i, nullptr);
    if (format == kPclFormat) pcl = true;
    if (format != "application/octet-stream" && format != "application/vnd.cups-raw") {
      onlyRaw = false;
    }
  }
  cupsFreeDestInfo(info);
  return pcl || onlyRaw;
}

class CupsTarget : public PrinterTarget {
 public:
  CupsTarget(std::string queue, PrintFormat format, PrinterNotes& notes,
             const FontFinder& findFonts)
      : queue_(std::move(queue)), format_(format), notes_(notes), pages_(findFonts) {}
  ~CupsTarget() override {
    // A raw job cut short by a failure keeps what was handed over, as a printer would.
    if (job_ != 0) {
      SigpipeHeld held;
      (void)cupsFinishDocument(CUPS_HTTP_DEFAULT, destination_.c_str());
    }
  }
  CupsTarget(const CupsTarget&) = delete;
  CupsTarget& operator=(const CupsTarget&) = delete;

  bool usable() const { return pages_.usable() || format_ != PrintFormat::Page; }
  const std::string& problem() const { return pages_.problem(); }

  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    pages_.feed(bytes);
    SigpipeHeld held;
    if (!started_) {
      const ErrorCode started = startJob();
      if (started != ErrorCode::None) return started;
    }
    if (job_ == 0 || bytes.empty()) return ErrorCode::None;
    const http_status_t status = cupsWriteRequestData(
        CUPS_HTTP_DEFAULT, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return status == HTTP_STATUS_CONTINUE ? ErrorCode::None : ErrorCode::DeviceIOError;
  }

  ErrorCode endJob() override {
    pages_.finishJob();
    if (!started_) return ErrorCode::None;
    started_ = false;
    SigpipeHeld held;
    if (job_ != 0) {
      job_ = 0;
      return finished();
    }
    return printPage();
  }

 private:
  // At the envelope's first byte: the queue is found and asked what it takes; a raw job is
  // started at once.
  ErrorCode startJob() {
    cups_dest_t* dest =
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue_.empty() ? nullptr : queue_.c_str(), nullptr);
    if (dest == nullptr) return ErrorCode::DeviceUnavailable;
    destination_ = dest->name;
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    if (state != nullptr && std::string_view(state) == "5") {
      const ErrorCode stopped = stoppedPrinterError(
          splitList(cupsGetOption("printer-state-reasons", dest->num_options, dest->options)));
      cupsFreeDests(1, dest);
      return stopped;
    }
    const bool raw =
        format_ == PrintFormat::Pcl || (format_ == PrintFormat::Automatic && takesPcl(dest));
    cupsFreeDests(1, dest);
    if (!raw && !pages_.usable()) {
      notes_.add(pages_.problem());
      return ErrorCode::DeviceUnavailable;
    }
    started_ = true;
    if (!raw) return ErrorCode::None;  // the page is sent whole at the end of the envelope

    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, destination_.c_str(), "KESTRUN envelope", 0, nullptr);
    if (job == 0) return jobRefused();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, destination_.c_str(), job, "envelope", CUPS_FORMAT_RAW,
                          1) != HTTP_STATUS_CONTINUE) {
      cupsCancelJob2(CUPS_HTTP_DEFAULT, destination_.c_str(), job, 0);
      return ErrorCode::DeviceIOError;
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
    const int job =
        cupsCreateJob(CUPS_HTTP_DEFAULT, destination_.c_str(), "KESTRUN envelope", count, options);
    cupsFreeOptions(count, options);
    if (job == 0) return jobRefused();
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, destination_.c_str(), job, "envelope", CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE ||
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
      cupsCancelJob2(CUPS_HTTP_DEFAULT, destination_.c_str(), job, 0);
      return ErrorCode::DeviceIOError;
    }
    return finished();
  }

  ErrorCode finished() {
    const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, destination_.c_str());
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? ErrorCode::None : refusedRequestError(status);
  }

  std::string queue_;
  PrintFormat format_;
  std::string destination_;
  PrinterNotes& notes_;
  EnvelopePages pages_;
  bool started_ = false;  // the envelope's first byte has been sent
  int job_ = 0;           // the raw job being written
};

}  // namespace

OpenedTarget openCupsTarget(const std::string& queue, PrintFormat format, std::chrono::milliseconds,
                            PrinterNotes& notes, const FontFinder& findFonts) {
  auto target = std::make_unique<CupsTarget>(queue, format, notes, findFonts);
  if (!target->usable()) {
    notes.add(target->problem());
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  return {ErrorCode::None, std::move(target)};
}

bool cupsHasDefaultDestination() {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (dest == nullptr) return false;
  cupsFreeDests(1, dest);
  return true;
}

}  // namespace kestrun::platform
