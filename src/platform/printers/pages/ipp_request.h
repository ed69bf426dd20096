#pragma once

// IPP requests to printers and spoolers, each within one deadline from its start, whatever the
// other side sends meanwhile: silence, a trickle, "100 Continue" again and again, an answer
// without end, redirects.

#include <cups/cups.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/errors.h"

namespace kestrun::platform {

// The time one request may take, from the moment this is made. libcups waits for the other
// side in its own loops, which give a deadline a say only when a wait has lasted a while with
// nothing at all coming; so the request's connection is also watched from a thread of its own,
// which shuts its socket down at the deadline. Every read and write on it then ends at once,
// however the other side sends.
class RequestDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RequestDeadline(std::chrono::milliseconds timeout);
  ~RequestDeadline();
  RequestDeadline(const RequestDeadline&) = delete;
  RequestDeadline& operator=(const RequestDeadline&) = delete;

  bool passed() const;
  // Whether a wait for the connection, or the watcher, gave up at the deadline.
  bool gaveUp() const { return gaveUp_; }
  // The time left, none once it has passed.
  std::chrono::milliseconds left() const;

  // libcups asks the deadline when a wait for the connection has lasted `look` seconds with
  // nothing coming, and when the TLS layer says "try again" (after a TLS 1.3 session ticket,
  // with no data for the caller yet): both go on until the deadline.
  void governWaits(http_t* http, double look);
  // From now on the connection's socket is shut down at the deadline (the socket that it has
  // now: a connection that libcups makes anew is that socket only if it reaches the same peer).
  void watch(http_t* http);
  // The connection is no longer watched; the deadline still tells whether it has passed.
  void release();

 private:
  static int stillWaiting(http_t* http, void* deadline);
  void watchUntilTheDeadline();

  const Clock::time_point at_;
  std::atomic<bool> gaveUp_{false};
  std::mutex mutex_;
  std::condition_variable released_;
  bool releasing_ = false;
  int fd_ = -1;
  sockaddr_storage peer_{};
  socklen_t peerLength_ = 0;
  std::thread watcher_;
};

// How often a wait for the other side looks at the deadline, when nothing comes.
inline constexpr double kLookSeconds = 0.25;

// What a request got: an IPP answer, or where the printer redirects it, or the error that ended
// it.
struct IppAnswer {
  ErrorCode error = ErrorCode::None;  // None: `answer` holds the IPP answer
  ipp_t* answer = nullptr;            // the caller's to ippDelete()
  std::string redirect;               // a redirect's Location (error is DeviceUnavailable)
};

// Sends `request` (with `document` after it) to `resource` on the connection, and reads the
// answer within `deadline`: "Device timeout" at the deadline, "Device I/O error" for an answer
// larger than any IPP answer needs or a connection that breaks, the error that the HTTP status
// stands for when it is not 200. `request` stays the caller's.
IppAnswer exchangeIpp(http_t* http, ipp_t* request, const std::string& resource,
                      std::string_view document, RequestDeadline& deadline);

// A connection to `host` (a name, an address, or a local socket's path) at `port`, made within
// the deadline, its TLS handshake (HTTP_ENCRYPTION_ALWAYS) included, and from then on governed
// and watched by the deadline; null with the error when it cannot be made: "Device timeout" at
// the deadline, "Device unavailable" for a host that cannot be found or refuses, or whose
// handshake fails.
http_t* connectWithin(const char* host, int port, http_encryption_t encryption,
                      RequestDeadline& deadline, ErrorCode& error);

// A printer's ipp:// or ipps:// URI, taken apart.
struct IppUri {
  std::string uri;
  std::string scheme;
  std::string host;
  int port = 0;
  std::string resource;
  bool tls() const { return scheme == "ipps"; }
  // Null unless `uri` is an ipp:// or ipps:// URI with a host.
  static std::optional<IppUri> parse(const std::string& uri);
};

// An IPP printer, reached anew for each request: one connection a request, so that no
// request depends on what an earlier one left on a connection.
class IppPrinterLink {
 public:
  // How many redirects one request follows, each to a printer URI of the same scheme.
  static constexpr int kMostRedirects = 3;

  explicit IppPrinterLink(IppUri printer) : printer_(std::move(printer)) {}

  const IppUri& printer() const { return printer_; }
  // One request to the printer, or to where it redirects, within `timeout` from now, all of
  // it: the connection, its TLS handshake and the printer's answer. For ipps:// only a
  // certificate that is trusted (below) is accepted. The request's printer-uri follows the
  // redirects.
  IppAnswer request(ipp_t* request, std::chrono::milliseconds timeout,
                    std::string_view document = {});

 private:
  IppUri printer_;
};

// Whether the certificate of the printer at `host` on `http` is trusted: a new one that
// libcups trusts under client.conf is remembered; later, only the remembered one is.
bool ippsPeerTrusted(http_t* http, const std::string& host);

}  // namespace kestrun::platform
