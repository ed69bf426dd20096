// LPT1 as an IPP Everywhere printer (ipp:// or ipps://): one Print-Job per envelope. The
// printer is asked what it takes; it gets the raw stream where it lists PCL, else the page as
// the virtual PCL printer lays it out, as PDF or as PWG raster.

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/printers/pages/envelope_pages.h"
#include "platform/printers/pages/print_targets.h"
#include "platform/printers/pages/printer_state.h"
#include "platform/printers/pages/pwg_raster.h"
#include "platform/printers/pages/sigpipe_held.h"
#include "platform/printers/printer_errors.h"

namespace kestrun::platform {

namespace {

enum JobState { kCanceled = 7, kAborted = 8, kCompleted = 9 };
constexpr int kPrinterStopped = 5;
constexpr auto kBusyRest = std::chrono::milliseconds(500);

std::vector<std::string> stringsOf(ipp_t* response, const char* name) {
  std::vector<std::string> values;
  ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
  for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
    if (const char* value = ippGetString(attribute, i, nullptr)) values.emplace_back(value);
  }
  return values;
}

int integerOf(ipp_t* response, const char* name, int missing) {
  ipp_attribute_t* attribute = ippFindAttribute(response, name, IPP_TAG_ZERO);
  return attribute != nullptr ? ippGetInteger(attribute, 0) : missing;
}

class IppTarget : public PrinterTarget {
 public:
  IppTarget(std::string uri, std::string host, int port, std::string resource, bool tls,
            PrintFormat format, std::chrono::milliseconds timeout, PrinterNotes& notes,
            const FontFinder& findFonts)
      : uri_(std::move(uri)),
        host_(std::move(host)),
        port_(port),
        resource_(std::move(resource)),
        tls_(tls),
        format_(format),
        timeout_(timeout),
        notes_(notes),
        pages_(findFonts, false, notes) {}
  ~IppTarget() override { disconnect(); }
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
    SigpipeHeld held;
    const ErrorCode printed = print(stream);
    disconnect();
    return printed;
  }

  // At the end of the run no next envelope will tell of the last jobs: they are waited for
  // (the timeout at most, all told), and one that the printer aborted or canceled is noted.
  // A printer that cannot be asked, or is still printing then, is left to it.
  void finish() override {
    if (outstanding_.empty()) return;
    SigpipeHeld held;
    const auto giveUpAt = std::chrono::steady_clock::now() + timeout_;
    const auto left = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
          giveUpAt - std::chrono::steady_clock::now());
    };
    if (connect() == ErrorCode::None) {
      for (auto rest = std::chrono::milliseconds(20);; rest = std::min(rest * 2, kBusyRest)) {
        if (!noteFinishedJobs(left())) break;
        if (outstanding_.empty() || left() <= std::chrono::milliseconds(0)) break;
        std::this_thread::sleep_for(std::min(rest, left()));
      }
    }
    disconnect();
    outstanding_.clear();
  }

 private:
  ErrorCode print(const std::string& stream) {
    const ErrorCode connected = connect();
    if (connected != ErrorCode::None) return connected;

    ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    static const char* const wanted[] = {"document-format-supported",
                                         "media-supported",
                                         "pwg-raster-document-resolution-supported",
                                         "pwg-raster-document-type-supported",
                                         "printer-state",
                                         "printer-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    ipp_t* printer = cupsDoRequest(http_, request, resource_.c_str());
    const ErrorCode asked = requestError(printer);
    if (asked != ErrorCode::None) {
      ippDelete(printer);
      return asked;
    }
    PrinterAbilities abilities;
    abilities.formats = stringsOf(printer, "document-format-supported");
    abilities.media = stringsOf(printer, "media-supported");
    abilities.rasterTypes = stringsOf(printer, "pwg-raster-document-type-supported");
    if (ipp_attribute_t* resolutions = ippFindAttribute(
            printer, "pwg-raster-document-resolution-supported", IPP_TAG_RESOLUTION)) {
      for (int i = 0; i < ippGetCount(resolutions); ++i) {
        int y = 0;
        ipp_res_t units = IPP_RES_PER_INCH;
        const int x = ippGetResolution(resolutions, i, &y, &units);
        if (units == IPP_RES_PER_INCH && x > 0 && y > 0) {
          abilities.rasterResolutions.emplace_back(x, y);
        }
      }
    }
    const bool stopped = integerOf(printer, "printer-state", 0) == kPrinterStopped;
    const std::vector<std::string> reasons = stringsOf(printer, "printer-state-reasons");
    ippDelete(printer);
    if (stopped) return stoppedPrinterError(reasons);

    const DocumentChoice choice = chooseDocument(abilities, format_);
    if (choice.kind != DocumentKind::Pcl && pages_.ready() != ErrorCode::None) {
      return ErrorCode::DeviceUnavailable;
    }
    std::string document;
    switch (choice.kind) {
      case DocumentKind::None:
        return ErrorCode::DeviceUnavailable;  // it takes nothing that can be sent
      case DocumentKind::Pcl:
        document = stream;
        break;
      case DocumentKind::Pdf:
        if (pages_.jobPages().empty()) return ErrorCode::None;  // nothing marked, no page
        document = pages_.pdf(pages_.jobPages());
        if (document.empty()) return ErrorCode::DeviceIOError;
        break;
      case DocumentKind::PwgRaster: {
        if (pages_.jobPages().empty()) return ErrorCode::None;
        std::vector<GreyImage> pictures;
        for (const PrintedPage& page : pages_.jobPages()) {
          pictures.push_back(pages_.raster(page, choice.dpiY, choice.dpiX));
          if (pictures.back().pixels.empty()) return ErrorCode::DeviceIOError;
        }
        document = pwgRasterDocument(pictures, choice.dpiX, choice.dpiY, choice.rasterType);
        if (document.empty()) return ErrorCode::DeviceIOError;
        break;
      }
    }

    const ErrorCode earlier = earlierJobsFailure();
    if (earlier != ErrorCode::None) return earlier;
    const int envelope = ++envelopes_;
    // A printer busy with another job takes this one when it is done, as a printer that is
    // busy takes the next bytes: asked again until it has been busy for the timeout.
    const auto giveUpAt = std::chrono::steady_clock::now() + timeout_;
    for (auto rest = std::chrono::milliseconds(20);; rest = std::min(rest * 2, kBusyRest)) {
      int job = 0;
      const ErrorCode submitted = submit(choice, document, job);
      if (submitted == ErrorCode::None) outstanding_.push_back({job, envelope});
      if (submitted != ErrorCode::DeviceTimeout || timedOut_ ||
          std::chrono::steady_clock::now() + rest >= giveUpAt) {
        return submitted;
      }
      std::this_thread::sleep_for(rest);
    }
  }

  ErrorCode connect() {
    timedOut_ = false;
    errno = 0;
    http_ = httpConnect2(host_.c_str(), port_, nullptr, AF_UNSPEC,
                         tls_ ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
                         static_cast<int>(timeout_.count()), nullptr);
    if (http_ == nullptr) {
      // A host that does not answer at all has timed out; one that refuses or cannot be
      // found is not there.
      return printerConnectError(errno);
    }
    httpSetTimeout(http_, std::chrono::duration<double>(timeout_).count(), giveUp, this);
    if (tls_ && !peerTrusted()) return ErrorCode::DeviceUnavailable;
    return ErrorCode::None;
  }

  // The printer's certificate. The first time a host is seen, libcups checks it under the
  // system's and the user's client.conf (TrustOnFirstUse, AllowAnyRoot, AllowExpiredCerts,
  // ValidateCerts); only one that it finds trusted (HTTP_TRUST_OK, which a new self-signed
  // certificate gets where trust on first use and any root are allowed, as by default) is
  // accepted and remembered (in ~/.cups/ssl, for root in /etc/cups/ssl). HTTP_TRUST_UNKNOWN
  // is no verdict but libcups' answer for a certificate it could not read. From then on only
  // the remembered certificate is accepted for the host: libcups itself would also take
  // another self-signed one that expires later as a renewal, and anybody can make one of
  // those. Removing the remembered file accepts a printer's new one.
  bool peerTrusted() {
    cups_array_t* credentials = nullptr;
    if (httpCopyCredentials(http_, &credentials) != 0 || credentials == nullptr) return false;
    bool trusted = false;
    cups_array_t* saved = nullptr;
    if (httpLoadCredentials(nullptr, &saved, host_.c_str()) == 0 && saved != nullptr) {
      trusted = sameCertificate(credentials, saved) &&
                httpCredentialsGetTrust(credentials, host_.c_str()) == HTTP_TRUST_OK;
    } else {
      trusted = httpCredentialsGetTrust(credentials, host_.c_str()) == HTTP_TRUST_OK;
      if (trusted) httpSaveCredentials(nullptr, credentials, host_.c_str());
    }
    httpFreeCredentials(saved);
    httpFreeCredentials(credentials);
    return trusted;
  }

  // Whether two certificate chains begin with the same certificate, byte for byte.
  static bool sameCertificate(cups_array_t* a, cups_array_t* b) {
    const auto* first = static_cast<http_credential_t*>(cupsArrayFirst(a));
    const auto* second = static_cast<http_credential_t*>(cupsArrayFirst(b));
    return first != nullptr && second != nullptr && first->datalen == second->datalen &&
           std::memcmp(first->data, second->data, first->datalen) == 0;
  }

  static int giveUp(http_t*, void* target) {
    static_cast<IppTarget*>(target)->timedOut_ = true;
    return 0;
  }

  // A request to the printer, or about one of its jobs: the target comes first, as the
  // printer expects it.
  ipp_t* newRequest(ipp_op_t operation, int job = 0) const {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    if (job > 0) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
  }

  // The error of a request: none when it was answered with success.
  ErrorCode requestError(ipp_t* response) const {
    if (timedOut_) return ErrorCode::DeviceTimeout;
    if (response == nullptr) {
      // No answer at all: the connection broke.
      return cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ? ErrorCode::DeviceUnavailable
                                                                     : ErrorCode::DeviceIOError;
    }
    const ipp_status_t status = ippGetStatusCode(response);
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? ErrorCode::None : refusedRequestError(status);
  }

  ErrorCode submit(const DocumentChoice& choice, const std::string& document, int& job) {
    ipp_t* request = newRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "KESTRUN envelope");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 choice.format.c_str());
    if (!choice.media.empty()) {
      ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, choice.media.c_str());
    }
    http_status_t status = cupsSendRequest(http_, request, resource_.c_str(), CUPS_LENGTH_VARIABLE);
    if (status == HTTP_STATUS_CONTINUE) {
      status = cupsWriteRequestData(http_, document.data(), document.size());
    }
    ippDelete(request);
    ipp_t* response = cupsGetResponse(http_, resource_.c_str());
    ErrorCode error = requestError(response);
    if (error == ErrorCode::None && status != HTTP_STATUS_CONTINUE)
      error = ErrorCode::DeviceIOError;
    job = integerOf(response, "job-id", 0);
    ippDelete(response);
    if (error == ErrorCode::None && job <= 0) error = ErrorCode::DeviceIOError;
    return error;
  }

  // What became of the jobs sent before, which the printer was still printing when the last
  // envelope was done: a printer takes a job as a DeskJet takes the bytes of one into its
  // buffer, and a failure to print it is reported at the next envelope, as that printer's
  // next write would have failed. Jobs that it has printed are forgotten.
  ErrorCode earlierJobsFailure() {
    return forgetFinishedJobs([](const SentJob&, int) { return false; });
  }

  // Asks after each job still printing: one in a final state, or that the printer no longer
  // knows of, is forgotten. `unprinted(job, state)` is told of each that the printer aborted
  // or canceled, and ends the walk with DeviceIOError by returning false. The error of a
  // request that could not be made ends it too.
  template <typename Unprinted>
  ErrorCode forgetFinishedJobs(Unprinted unprinted) {
    for (auto job = outstanding_.begin(); job != outstanding_.end();) {
      int state = 0;
      const ErrorCode asked = askJobState(job->id, state);
      if (asked == ErrorCode::DeviceUnavailable) {
        job = outstanding_.erase(job);  // a job the printer no longer knows of
        continue;
      }
      if (asked != ErrorCode::None) return asked;
      if (state != kCanceled && state != kAborted && state != kCompleted) {
        ++job;
        continue;
      }
      const SentJob finished = *job;
      job = outstanding_.erase(job);
      if (state != kCompleted && !unprinted(finished, state)) return ErrorCode::DeviceIOError;
    }
    return ErrorCode::None;
  }

  ErrorCode askJobState(int job, int& state) {
    static const char* const wanted[] = {"job-state"};
    ipp_t* request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES, job);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    ipp_t* response = cupsDoRequest(http_, request, resource_.c_str());
    const ErrorCode asked = requestError(response);
    state = integerOf(response, "job-state", 0);
    ippDelete(response);
    return asked;
  }

  // Asks after each job still printing, each request within `within`: a job in a final state
  // is forgotten, and noted if it did not print. False when the printer could not be asked.
  bool noteFinishedJobs(std::chrono::milliseconds within) {
    if (within <= std::chrono::milliseconds(0)) return false;
    httpSetTimeout(http_, std::chrono::duration<double>(within).count(), giveUp, this);
    const auto note = [this](const SentJob& job, int state) {
      notes_.add(std::string("the printer ") + (state == kAborted ? "aborted" : "canceled") +
                 (job.envelope == envelopes_ ? std::string(" the last envelope")
                                             : " envelope " + std::to_string(job.envelope) +
                                                   " of " + std::to_string(envelopes_)));
      return true;
    };
    return forgetFinishedJobs(note) == ErrorCode::None;
  }

  void disconnect() {
    if (http_ != nullptr) httpClose(http_);
    http_ = nullptr;
  }

  std::string uri_;
  std::string host_;
  int port_;
  std::string resource_;
  bool tls_;
  PrintFormat format_;
  std::chrono::milliseconds timeout_;
  PrinterNotes& notes_;
  EnvelopePages pages_;
  std::string stream_;
  http_t* http_ = nullptr;
  bool timedOut_ = false;
  struct SentJob {
    int id;
    int envelope;  // 1 for the run's first envelope sent to the printer
  };
  std::vector<SentJob> outstanding_;  // jobs sent and not yet seen printed
  int envelopes_ = 0;                 // envelopes sent so far
};

}  // namespace

OpenedTarget openIppTarget(const TargetRequest& request, const FontFinder& findFonts) {
  const std::string& uri = request.address;
  char scheme[32], userpass[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, userpass,
                      sizeof userpass, host, sizeof host, &port, resource,
                      sizeof resource) < HTTP_URI_STATUS_OK ||
      host[0] == '\0') {
    return {ErrorCode::DeviceUnavailable, nullptr};
  }
  const std::string_view kind(scheme);
  if (kind != "ipp" && kind != "ipps") return {ErrorCode::DeviceUnavailable, nullptr};
  auto target =
      std::make_unique<IppTarget>(uri, host, port, resource, kind == "ipps", request.format,
                                  request.timeout, request.notes, findFonts);
  if (!target->usable()) return {ErrorCode::DeviceUnavailable, nullptr};
  return {ErrorCode::None, std::move(target)};
}

}  // namespace kestrun::platform
