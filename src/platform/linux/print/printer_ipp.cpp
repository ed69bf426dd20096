// LPT1 as an IPP Everywhere printer (ipp:// or ipps://): one Print-Job per envelope. The
// printer is asked what it takes; it gets the raw stream where it lists PCL, else the page as
// the virtual PCL printer lays it out, as PDF or as PWG raster. The job is then watched until
// the printer has printed it, so that a printer that stops or aborts it is reported as the
// failure it is.

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/linux/print/envelope_pages.h"
#include "platform/linux/print/print_targets.h"
#include "platform/linux/print/printer_state.h"
#include "platform/linux/print/pwg_raster.h"
#include "platform/linux/print/sigpipe_held.h"

namespace kestrun::platform {

namespace {

using Clock = std::chrono::steady_clock;

enum JobState { kPending = 3, kHeld = 4, kProcessing = 5, kStopped = 6, kCanceled = 7,
                kAborted = 8, kCompleted = 9 };
constexpr int kPrinterStopped = 5;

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
            PrintFormat format, std::chrono::milliseconds timeout)
      : uri_(std::move(uri)), host_(std::move(host)), port_(port),
        resource_(std::move(resource)), tls_(tls), format_(format), timeout_(timeout) {}
  ~IppTarget() override { disconnect(); }
  IppTarget(const IppTarget&) = delete;
  IppTarget& operator=(const IppTarget&) = delete;

  bool usable() const { return pages_.usable() || format_ != PrintFormat::Page; }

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

 private:
  ErrorCode print(const std::string& stream) {
    const ErrorCode connected = connect();
    if (connected != ErrorCode::None) return connected;

    ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    static const char* const wanted[] = {
        "document-format-supported", "media-supported", "pwg-raster-document-resolution-supported",
        "pwg-raster-document-type-supported", "printer-state", "printer-state-reasons"};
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
    if (ipp_attribute_t* resolutions =
            ippFindAttribute(printer, "pwg-raster-document-resolution-supported",
                             IPP_TAG_RESOLUTION)) {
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
    if (choice.kind != DocumentKind::Pcl && !pages_.usable()) return ErrorCode::DeviceUnavailable;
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

    int job = 0;
    const ErrorCode submitted = submit(choice, document, job);
    if (submitted != ErrorCode::None) return submitted;
    return watch(job);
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
      return errno == ETIMEDOUT ? ErrorCode::DeviceTimeout : ErrorCode::DeviceUnavailable;
    }
    httpSetTimeout(http_, std::chrono::duration<double>(timeout_).count(), giveUp, this);
    if (tls_ && !peerTrusted()) return ErrorCode::DeviceUnavailable;
    return ErrorCode::None;
  }

  // The printer's certificate, checked as libcups checks one under the system's and the
  // user's client.conf: a certificate from a trusted authority, or one seen here before for
  // this host; a new self-signed one is trusted on first use only where TrustOnFirstUse allows
  // it, and is then remembered, so that a different one later is refused.
  bool peerTrusted() {
    cups_array_t* credentials = nullptr;
    if (httpCopyCredentials(http_, &credentials) != 0 || credentials == nullptr) return false;
    const http_trust_t trust = httpCredentialsGetTrust(credentials, host_.c_str());
    bool trusted = false;
    switch (trust) {
      case HTTP_TRUST_OK:
        trusted = true;
        break;
      case HTTP_TRUST_RENEWED:
      case HTTP_TRUST_UNKNOWN:
        trusted = true;
        httpSaveCredentials(nullptr, credentials, host_.c_str());
        break;
      case HTTP_TRUST_INVALID:
      case HTTP_TRUST_CHANGED:
      case HTTP_TRUST_EXPIRED:
        trusted = false;
        break;
    }
    httpFreeCredentials(credentials);
    return trusted;
  }

  static int giveUp(http_t*, void* target) {
    static_cast<IppTarget*>(target)->timedOut_ = true;
    return 0;
  }

  ipp_t* newRequest(ipp_op_t operation) const {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
  }

  // The error of a request: none when it was answered with success.
  ErrorCode requestError(ipp_t* response) const {
    if (timedOut_) return ErrorCode::DeviceTimeout;
    if (response == nullptr) {
      // No answer at all: the connection broke.
      return cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE
                 ? ErrorCode::DeviceUnavailable
                 : ErrorCode::DeviceIOError;
    }
    const ipp_status_t status = ippGetStatusCode(response);
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? ErrorCode::None : refusedRequestError(status);
  }

  ErrorCode submit(const DocumentChoice& choice, const std::string& document, int& job) {
    ipp_t* request = newRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr,
                 "KESTRUN envelope");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 choice.format.c_str());
    if (!choice.media.empty()) {
      ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr,
                   choice.media.c_str());
    }
    http_status_t status = cupsSendRequest(http_, request, resource_.c_str(), document.size());
    if (status == HTTP_STATUS_CONTINUE) {
      status = cupsWriteRequestData(http_, document.data(), document.size());
    }
    ippDelete(request);
    ipp_t* response = cupsGetResponse(http_, resource_.c_str());
    ErrorCode error = requestError(response);
    if (error == ErrorCode::None && status != HTTP_STATUS_CONTINUE) error = ErrorCode::DeviceIOError;
    job = integerOf(response, "job-id", 0);
    ippDelete(response);
    if (error == ErrorCode::None && job <= 0) error = ErrorCode::DeviceIOError;
    return error;
  }

  // Waits for the printer to finish the job. A job whose state does not change for the
  // timeout has timed out; a printer that stops meanwhile gives the reason it stopped.
  ErrorCode watch(int job) {
    auto lastChange = Clock::now();
    int lastState = 0;
    std::vector<std::string> lastReasons;
    auto rest = std::chrono::milliseconds(2);
    for (;;) {
      ipp_t* request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES);
      ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
      static const char* const wanted[] = {"job-state", "job-state-reasons"};
      ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    static_cast<int>(std::size(wanted)), nullptr, wanted);
      ipp_t* response = cupsDoRequest(http_, request, resource_.c_str());
      const ErrorCode asked = requestError(response);
      const int state = integerOf(response, "job-state", 0);
      std::vector<std::string> reasons = stringsOf(response, "job-state-reasons");
      ippDelete(response);
      if (asked != ErrorCode::None) return asked;

      if (state == kCompleted) return ErrorCode::None;
      if (state == kCanceled || state == kAborted) return ErrorCode::DeviceIOError;
      if (state == kPending || state == kHeld || state == kStopped) {
        const ErrorCode halted = printerHalt();
        if (halted != ErrorCode::None) return halted;
      }
      if (state != lastState || reasons != lastReasons) {
        lastState = state;
        lastReasons = std::move(reasons);
        lastChange = Clock::now();
      } else if (Clock::now() - lastChange >= timeout_) {
        return ErrorCode::DeviceTimeout;
      }
      std::this_thread::sleep_for(rest);
      rest = std::min(rest * 2, std::chrono::milliseconds(250));
    }
  }

  // The printer's reason for not printing, when it has stopped.
  ErrorCode printerHalt() {
    ipp_t* request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    static const char* const wanted[] = {"printer-state", "printer-state-reasons"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(wanted)), nullptr, wanted);
    ipp_t* response = cupsDoRequest(http_, request, resource_.c_str());
    ErrorCode error = requestError(response);
    if (error == ErrorCode::None && integerOf(response, "printer-state", 0) == kPrinterStopped) {
      error = stoppedPrinterError(stringsOf(response, "printer-state-reasons"));
    }
    ippDelete(response);
    return error;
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
  EnvelopePages pages_;
  std::string stream_;
  http_t* http_ = nullptr;
  bool timedOut_ = false;
};

}  // namespace

OpenedTarget openIppTarget(const std::string& uri, PrintFormat format,
                           std::chrono::milliseconds timeout) {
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
  auto target = std::make_unique<IppTarget>(uri, host, port, resource, kind == "ipps", format,
                                            timeout);
  if (!target->usable()) return {ErrorCode::DeviceUnavailable, nullptr};
  return {ErrorCode::None, std::move(target)};
}

}  // namespace kestrun::platform
