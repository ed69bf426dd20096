#include "platform/printers/pages/ipp_request.h"

#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/printers/pages/ipp_answers.h"
#include "platform/printers/pages/printer_state.h"
#include "platform/printers/printer_errors.h"

namespace kestrun::platform {

RequestDeadline::RequestDeadline(std::chrono::milliseconds timeout) : at_(Clock::now() + timeout) {}

RequestDeadline::~RequestDeadline() { release(); }

bool RequestDeadline::passed() const { return gaveUp_ || Clock::now() >= at_; }

std::chrono::milliseconds RequestDeadline::left() const {
  if (gaveUp_) return std::chrono::milliseconds(0);
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()));
}

void RequestDeadline::governWaits(http_t* http, double look) {
  httpSetTimeout(http, look, stillWaiting, this);
}

int RequestDeadline::stillWaiting(http_t*, void* deadline) {
  auto* self = static_cast<RequestDeadline*>(deadline);
  if (!self->passed()) return 1;
  self->gaveUp_ = true;
  return 0;
}

void RequestDeadline::watch(http_t* http) {
  std::lock_guard lock(mutex_);
  fd_ = httpGetFd(http);
  peerLength_ = sizeof peer_;
  if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer_), &peerLength_) != 0) {
    fd_ = -1;
    return;
  }
  if (watcher_.joinable()) return;
  releasing_ = false;
  // The watcher takes no signal: they stay the program's, delivered to its one thread.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  watcher_ = std::thread([this] { watchUntilTheDeadline(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void RequestDeadline::release() {
  {
    std::lock_guard lock(mutex_);
    releasing_ = true;
    fd_ = -1;
  }
  released_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

void RequestDeadline::watchUntilTheDeadline() {
  std::unique_lock lock(mutex_);
  if (released_.wait_until(lock, at_, [this] { return releasing_; })) return;
  gaveUp_ = true;
  // The descriptor is shut down only while it is still a socket to the peer it was watched
  // for: libcups may have closed it and made another connection since.
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (fd_ >= 0 && ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
      length == peerLength_ && std::memcmp(&peer, &peer_, length) == 0) {
    ::shutdown(fd_, SHUT_RDWR);
  }
}

namespace {

// The IPP status that libcups gives an HTTP status that is an error, as its own requests do.
ipp_status_t ippStatusOfHttp(http_status_t status) {
  switch (status) {
    case HTTP_STATUS_NOT_FOUND:
      return IPP_STATUS_ERROR_NOT_FOUND;
    case HTTP_STATUS_UNAUTHORIZED:
      return IPP_STATUS_ERROR_NOT_AUTHENTICATED;
    case HTTP_STATUS_FORBIDDEN:
      return IPP_STATUS_ERROR_FORBIDDEN;
    case HTTP_STATUS_BAD_REQUEST:
      return IPP_STATUS_ERROR_BAD_REQUEST;
    case HTTP_STATUS_REQUEST_TOO_LARGE:
      return IPP_STATUS_ERROR_REQUEST_VALUE;
    case HTTP_STATUS_NOT_IMPLEMENTED:
      return IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED;
    case HTTP_STATUS_NOT_SUPPORTED:
      return IPP_STATUS_ERROR_VERSION_NOT_SUPPORTED;
    case HTTP_STATUS_UPGRADE_REQUIRED:
      return IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED;
    default:
      return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  }
}

bool isRedirect(http_status_t status) {
  return status == HTTP_STATUS_MOVED_PERMANENTLY || status == HTTP_STATUS_FOUND ||
         status == HTTP_STATUS_SEE_OTHER || status == HTTP_STATUS_TEMPORARY_REDIRECT ||
         static_cast<int>(status) == 308;  // Permanent Redirect, which libcups does not name
}

// The answer's bytes, as ippReadIO() asks for them: each piece whole, or nothing once the
// answer ends early, the connection breaks or the deadline passes.
struct AnswerSource {
  http_t* http;
  RequestDeadline& deadline;
};

ssize_t readAnswer(void* context, ipp_uchar_t* buffer, size_t length) {
  auto& source = *static_cast<AnswerSource*>(context);
  size_t got = 0;
  while (got < length && !source.deadline.passed()) {
    const ssize_t n = httpRead2(source.http, reinterpret_cast<char*>(buffer) + got, length - got);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got == length ? static_cast<ssize_t>(got) : -1;
}

ErrorCode brokenOrLate(const RequestDeadline& deadline) {
  return deadline.passed() ? ErrorCode::DeviceTimeout : ErrorCode::DeviceIOError;
}

}  // namespace

IppAnswer exchangeIpp(http_t* http, ipp_t* request, const std::string& resource,
                      std::string_view document, RequestDeadline& deadline) {
  IppAnswer result;
  httpClearFields(http);
  httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  httpSetLength(http, ippLength(request) + document.size());
  // What the other side says is read even when it stopped taking the request part way: it
  // may have answered before it read the whole (a redirect, an error).
  bool sent = httpPost(http, resource.c_str()) == 0;
  if (sent) {
    ippSetState(request, IPP_STATE_IDLE);
    ipp_state_t state;
    while ((state = ippWrite(http, request)) != IPP_STATE_DATA && state != IPP_STATE_ERROR) {
    }
    sent = state == IPP_STATE_DATA &&
           (document.empty() || httpWrite2(http, document.data(), document.size()) ==
                                    static_cast<ssize_t>(document.size()));
  }
  // "100 Continue" is no answer: the next status is waited for, until the deadline. A
  // request that never left has no answer to wait for.
  http_status_t status =
      httpGetState(http) == HTTP_STATE_WAITING ? HTTP_STATUS_ERROR : HTTP_STATUS_CONTINUE;
  while (status == HTTP_STATUS_CONTINUE && !deadline.passed()) status = httpUpdate(http);
  if (deadline.passed() || status == HTTP_STATUS_CONTINUE) {
    result.error = ErrorCode::DeviceTimeout;
  } else if (status == HTTP_STATUS_ERROR) {
    result.error = ErrorCode::DeviceIOError;
  } else if (isRedirect(status)) {
    const char* location = httpGetField(http, HTTP_FIELD_LOCATION);
    result.redirect = location != nullptr ? location : "";
    result.error = ErrorCode::DeviceUnavailable;
  } else if (status != HTTP_STATUS_OK) {
    result.error = status >= HTTP_STATUS_BAD_REQUEST ? refusedRequestError(ippStatusOfHttp(status))
                                                     : ErrorCode::DeviceIOError;
  } else if (!sent) {
    result.error = brokenOrLate(deadline);
  } else {
    AnswerSource source{http, deadline};
    const IppMessage answer = readIppMessage(readAnswer, &source);
    result.answer = answer.message;
    if (answer.message == nullptr) {
      result.error = answer.tooLarge ? ErrorCode::DeviceIOError : brokenOrLate(deadline);
    }
  }
  return result;
}

std::optional<IppUri> IppUri::parse(const std::string& uri) {
  char scheme[32], userpass[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, userpass,
                      sizeof userpass, host, sizeof host, &port, resource,
                      sizeof resource) < HTTP_URI_STATUS_OK ||
      host[0] == '\0') {
    return std::nullopt;
  }
  const std::string_view kind(scheme);
  if (kind != "ipp" && kind != "ipps") return std::nullopt;
  return IppUri{uri, scheme, host, port, resource};
}

http_t* connectWithin(const char* host, int port, http_encryption_t encryption,
                      RequestDeadline& deadline, ErrorCode& error) {
  // Made without connecting, so that the deadline governs the TLS handshake's waits too.
  // libcups keeps a handshake's own waits to 10 seconds at least: one that is never answered
  // ends at the first of them after the deadline.
  http_t* http = httpConnect2(host, port, nullptr, AF_UNSPEC, encryption, 1, 0, nullptr);
  if (http == nullptr) {
    error = ErrorCode::DeviceUnavailable;  // a host that cannot be found
    return nullptr;
  }
  deadline.governWaits(http,
                       std::max(10.0, std::chrono::duration<double>(deadline.left()).count()));
  const int left = static_cast<int>(deadline.left().count());
  if (left <= 0 || httpReconnect2(http, left, nullptr) != 0) {
    // A host that does not answer at all has timed out; one that refuses, or whose TLS
    // handshake fails, is not there.
    error = deadline.passed() ? ErrorCode::DeviceTimeout : printerConnectError(httpError(http));
    httpClose(http);
    return nullptr;
  }
  deadline.governWaits(http, kLookSeconds);
  deadline.watch(http);
  error = ErrorCode::None;
  return http;
}

IppAnswer IppPrinterLink::request(ipp_t* request, std::chrono::milliseconds timeout,
                                  std::string_view document) {
  RequestDeadline deadline(timeout);
  IppUri at = printer_;
  for (int redirects = 0;; ++redirects) {
    ipp_attribute_t* target = ippFindAttribute(request, "printer-uri", IPP_TAG_URI);
    if (target != nullptr) ippSetString(request, &target, 0, at.uri.c_str());
    IppAnswer answer;
    http_t* http = connectWithin(at.host.c_str(), at.port,
                                 at.tls() ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED,
                                 deadline, answer.error);
    if (http != nullptr && at.tls() && !ippsPeerTrusted(http, at.host)) {
      answer.error = ErrorCode::DeviceUnavailable;
    } else if (http != nullptr) {
      answer = exchangeIpp(http, request, at.resource, document, deadline);
    }
    deadline.release();
    if (http != nullptr) httpClose(http);
    if (answer.redirect.empty() || redirects == kMostRedirects) return answer;
    // Followed only to a printer of the same scheme: a path on the same printer, or another
    // printer's URI.
    std::string location = answer.redirect;
    if (location.starts_with('/')) {
      char uri[1024];
      if (httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, at.scheme.c_str(), nullptr,
                          at.host.c_str(), at.port, location.c_str()) < HTTP_URI_STATUS_OK) {
        return answer;
      }
      location = uri;
    }
    const std::optional<IppUri> next = IppUri::parse(location);
    if (!next || next->scheme != at.scheme) return answer;
    at = *next;
  }
}

// The printer's certificate. The first time a host is seen, libcups checks it under the
// system's and the user's client.conf (TrustOnFirstUse, AllowAnyRoot, AllowExpiredCerts,
// ValidateCerts); only one that it finds trusted (HTTP_TRUST_OK, which a new self-signed
// certificate gets where trust on first use and any root are allowed, as by default) is
// accepted and remembered (in ~/.cups/ssl, for root in /etc/cups/ssl). HTTP_TRUST_UNKNOWN is
// no verdict but libcups' answer for a certificate it could not read. From then on only the
// remembered certificate is accepted for the host: libcups itself would also take another
// self-signed one that expires later as a renewal, and anybody can make one of those.
// Removing the remembered file accepts a printer's new one.
bool ippsPeerTrusted(http_t* http, const std::string& host) {
  // Whether two certificate chains begin with the same certificate, byte for byte.
  const auto sameCertificate = [](cups_array_t* a, cups_array_t* b) {
    const auto* first = static_cast<http_credential_t*>(cupsArrayFirst(a));
    const auto* second = static_cast<http_credential_t*>(cupsArrayFirst(b));
    return first != nullptr && second != nullptr && first->datalen == second->datalen &&
           std::memcmp(first->data, second->data, first->datalen) == 0;
  };
  cups_array_t* credentials = nullptr;
  if (httpCopyCredentials(http, &credentials) != 0 || credentials == nullptr) return false;
  bool trusted = false;
  cups_array_t* saved = nullptr;
  if (httpLoadCredentials(nullptr, &saved, host.c_str()) == 0 && saved != nullptr) {
    trusted = sameCertificate(credentials, saved) &&
              httpCredentialsGetTrust(credentials, host.c_str()) == HTTP_TRUST_OK;
  } else {
    trusted = httpCredentialsGetTrust(credentials, host.c_str()) == HTTP_TRUST_OK;
    if (trusted) httpSaveCredentials(nullptr, credentials, host.c_str());
  }
  httpFreeCredentials(saved);
  httpFreeCredentials(credentials);
  return trusted;
}

}  // namespace kestrun::platform
