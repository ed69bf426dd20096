#pragma once

// IPP printers on loopback ports that misbehave, for the tests of how long one request may
// take and how much of an answer is read:
//   - HostileIppPrinter reads each request whole (libcups' server side) and answers it its own
//     way: a redirect, a good answer trickled a byte at a time, "100 Continue" again and again,
//     the headers and then nothing for a while, half the answer and then nothing, an answer
//     that never ends, or no word at all. The requests after the misbehaving ones get good
//     answers at once: a PCL printer, idle, whose jobs complete.
//   - TlsFrontDoor is an ipps:// printer in front of a plain one: OpenSSL's TLS server, which
//     sends its two session tickets after a TLS 1.3 handshake, relaying the requests to the
//     printer behind it and its answers back.

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestrun::testing {

// A listening TCP socket on a free loopback port, and a pipe that stops the threads that
// serve it.
class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(stop_, O_CLOEXEC) != 0) {
      throw std::runtime_error("loopback listener");
    }
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() {
    for (int fd : {fd_, stop_[0], stop_[1]}) ::close(fd);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  int port() const { return port_; }
  void stop() {
    stopping_ = true;
    [[maybe_unused]] const ssize_t n = ::write(stop_[1], "x", 1);
  }
  bool stopping() const { return stopping_; }

  // Waits until `fd` is ready for `events`; false once stopping.
  bool await(int fd, short events, int milliseconds = -1) const {
    pollfd fds[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
    const int n = ::poll(fds, 2, milliseconds);
    return n > 0 && !(fds[1].revents & POLLIN) && !stopping_;
  }
  // A rest that ends early when stopping; false then.
  bool rest(std::chrono::milliseconds time) const {
    pollfd stop{stop_[0], POLLIN, 0};
    ::poll(&stop, 1, static_cast<int>(time.count()));
    return !stopping_;
  }
  // Sends all bytes, waiting while the peer's window is full; false when the peer is gone or
  // when stopping.
  bool sendAll(int fd, const char* bytes, std::size_t size, std::atomic<std::size_t>* sent) const {
    while (size > 0) {
      if (!await(fd, POLLOUT)) return false;
      const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<std::size_t>(n);
      if (sent != nullptr) *sent += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
};

// The IPP message `message` as bytes.
inline std::string ippBytes(ipp_t* message) {
  std::string bytes;
  ippSetState(message, IPP_STATE_IDLE);
  const auto append = [](void* to, ipp_uchar_t* data, size_t length) -> ssize_t {
    static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(data), length);
    return static_cast<ssize_t>(length);
  };
  while (ippWriteIO(&bytes, append, 1, nullptr, message) != IPP_STATE_DATA) {
  }
  return bytes;
}

// The body of a good answer to `request`: a PCL printer that is idle, a job that is accepted
// as job 1 and has completed.
inline std::string goodIppAnswer(ipp_t* request) {
  ipp_t* response = ippNewResponse(request);
  switch (ippGetOperation(request)) {
    case IPP_OP_GET_PRINTER_ATTRIBUTES:
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported",
                   nullptr, "application/vnd.hp-PCL");
      ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", nullptr,
                   "none");
      break;
    case IPP_OP_PRINT_JOB:
    case IPP_OP_GET_JOB_ATTRIBUTES:
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 1);
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_COMPLETED);
      break;
    default:
      break;
  }
  std::string bytes = ippBytes(response);
  ippDelete(response);
  return bytes;
}

// The head of an answer of `length` bytes; every answer is the last of its connection.
inline std::string httpOkHead(std::size_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
         std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

class HostileIppPrinter {
 public:
  enum class Misbehaviour {
    None,
    Redirect,           // `status` with a Location: `location`, or this printer's own URI
    Trickle,            // a good answer, a byte every `pace`
    ContinueForever,    // "100 Continue" every `pace` for `lasts`, then a good answer
    StallAfterHeaders,  // the headers of a good answer, its body `lasts` later
    StallHalfway,       // half a good answer, the rest `lasts` later
    EndlessBody,        // the start of a good answer, then further values without end
    Silent,             // reads what comes and never says a word
  };
  struct Script {
    Misbehaviour misbehaviour = Misbehaviour::None;
    int first = 1;        // the first request that it applies to (1 for the first of all)
    int times = 1000000;  // and how many from there
    std::chrono::milliseconds pace{100};
    std::chrono::milliseconds lasts{3000};
    int status = 301;
    std::string location;
  };

  explicit HostileIppPrinter(Script script) : script_(std::move(script)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~HostileIppPrinter() {
    listener_.stop();
    thread_.join();
    {
      // A connection that libcups is reading ends too.
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& connection : connections_) connection.join();
  }
  HostileIppPrinter(const HostileIppPrinter&) = delete;
  HostileIppPrinter& operator=(const HostileIppPrinter&) = delete;

  int port() const { return listener_.port(); }
  std::string uri(const std::string& scheme = "ipp", const std::string& path = "/ipp/print") const {
    return scheme + "://127.0.0.1:" + std::to_string(port()) + path;
  }
  int connectionCount() const { return connectionCount_; }
  int requests() const { return requests_; }
  // The documents of the Print-Job requests it was sent, in order.
  std::vector<std::string> documents() const {
    std::lock_guard lock(mutex_);
    return documents_;
  }
  // The bytes it has sent, over all connections.
  std::size_t bytesSent() const { return bytesSent_; }

 private:
  void serve() {
    while (listener_.await(listener_.fd(), POLLIN)) {
      http_t* http = httpAcceptConnection(listener_.fd(), 1);
      if (http == nullptr) continue;
      ++connectionCount_;
      std::lock_guard lock(mutex_);
      open_.push_back(httpGetFd(http));
      connections_.emplace_back([this, http] {
        converse(http);
        std::lock_guard closing(mutex_);
        open_.erase(std::find(open_.begin(), open_.end(), httpGetFd(http)));
        httpClose(http);
      });
    }
  }

  // One request, read whole, and its answer; the connection ends after it.
  void converse(http_t* http) {
    const int fd = httpGetFd(http);
    if (script_.misbehaviour == Misbehaviour::Silent) {
      char discard[4096];
      while (listener_.await(fd, POLLIN) && ::recv(fd, discard, sizeof discard, 0) > 0) {
      }
      return;
    }
    char resource[1024];
    if (httpReadRequest(http, resource, sizeof resource) != HTTP_STATE_POST) return;
    http_status_t status;
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    if (status != HTTP_STATUS_OK) return;
    if (httpGetExpect(http) == HTTP_STATUS_CONTINUE) sendRaw(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    ipp_t* request = ippNew();
    if (ippRead(http, request) != IPP_STATE_DATA) {
      ippDelete(request);
      return;
    }
    std::string document;
    char buffer[4096];
    for (ssize_t n; (n = httpRead2(http, buffer, sizeof buffer)) > 0;) {
      document.append(buffer, static_cast<std::size_t>(n));
    }
    const int number = ++requests_;
    const bool misbehaves = number >= script_.first && number - script_.first < script_.times;
    if (ippGetOperation(request) == IPP_OP_PRINT_JOB && !misbehaves) {
      std::lock_guard lock(mutex_);
      documents_.push_back(document);
    }
    const std::string body = goodIppAnswer(request);
    ippDelete(request);
    answer(fd, misbehaves ? script_.misbehaviour : Misbehaviour::None, body);
  }

  void answer(int fd, Misbehaviour misbehaviour, const std::string& body) {
    const std::string good = httpOkHead(body.size()) + body;
    switch (misbehaviour) {
      case Misbehaviour::None:
      case Misbehaviour::Silent:
        sendRaw(fd, good);
        break;
      case Misbehaviour::Redirect: {
        const std::string location =
            script_.location.empty() ? uri("ipp", "/ipp/print") : script_.location;
        sendRaw(fd, "HTTP/1.1 " + std::to_string(script_.status) + " Moved\r\nLocation: " +
                        location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        break;
      }
      case Misbehaviour::Trickle:
        for (char byte : good) {
          if (!sendRaw(fd, std::string(1, byte)) || !listener_.rest(script_.pace)) break;
        }
        break;
      case Misbehaviour::ContinueForever: {
        const auto until = std::chrono::steady_clock::now() + script_.lasts;
        while (std::chrono::steady_clock::now() < until) {
          if (!sendRaw(fd, "HTTP/1.1 100 Continue\r\n\r\n") || !listener_.rest(script_.pace))
            return;
        }
        sendRaw(fd, good);
        break;
      }
      case Misbehaviour::StallAfterHeaders:
      case Misbehaviour::StallHalfway: {
        const std::size_t first = misbehaviour == Misbehaviour::StallAfterHeaders
                                      ? good.size() - body.size()
                                      : good.size() - body.size() / 2;
        if (sendRaw(fd, good.substr(0, first)) && listener_.rest(script_.lasts)) {
          sendRaw(fd, good.substr(first));
        }
        break;
      }
      case Misbehaviour::EndlessBody: {
        // A printer group whose document-format-supported takes one more value after another:
        // each is a value tag, an empty name (another value of the same attribute) and the
        // value, all in one chunk of the chunked answer after another.
        sendRaw(fd,
                "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                "Transfer-Encoding: chunked\r\n\r\n");
        const std::string start = body.substr(0, body.size() - 1);  // without the end tag
        sendChunk(fd, start);
        std::string values;
        while (values.size() < 60000) {
          values += std::string("\x49\x00\x00\x00\x0f", 5) + "application/pdf";
        }
        while (sendChunk(fd, values)) {
        }
        break;
      }
    }
  }

  bool sendRaw(int fd, const std::string& bytes) {
    return listener_.sendAll(fd, bytes.data(), bytes.size(), &bytesSent_);
  }
  bool sendChunk(int fd, const std::string& bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return sendRaw(fd, size + bytes + "\r\n");
  }

  Script script_;
  LoopbackListener listener_;
  std::atomic<int> connectionCount_{0};
  std::atomic<int> requests_{0};
  std::atomic<std::size_t> bytesSent_{0};
  mutable std::mutex mutex_;
  std::vector<int> open_;
  std::vector<std::string> documents_;
  std::vector<std::thread> connections_;
  std::thread thread_;
};

// An ipps:// printer: OpenSSL's TLS server on a loopback port of its own, with a new
// self-signed certificate for "localhost", relaying each connection to the plain IPP printer
// at `backendPort`. TLS 1.3 by default, where OpenSSL sends `tickets` session tickets (2 by
// default) right after the handshake; `newestVersion` TLS1_2_VERSION keeps it to TLS 1.2.
class TlsFrontDoor {
 public:
  explicit TlsFrontDoor(int backendPort, int tickets = 2, int newestVersion = TLS1_3_VERSION)
      : backendPort_(backendPort) {
    context_ = SSL_CTX_new(TLS_server_method());
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = selfSigned(key);
    if (context_ == nullptr || key == nullptr || certificate == nullptr ||
        SSL_CTX_use_certificate(context_, certificate) != 1 ||
        SSL_CTX_use_PrivateKey(context_, key) != 1 ||
        SSL_CTX_set_max_proto_version(context_, newestVersion) != 1 ||
        SSL_CTX_set_num_tickets(context_, static_cast<std::size_t>(tickets)) != 1) {
      throw std::runtime_error("TLS front door");
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsFrontDoor() {
    listener_.stop();
    thread_.join();
    for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);  // a handshake that waits ends too
    for (std::thread& connection : connections_) connection.join();
    for (int fd : clients_) ::close(fd);
    SSL_CTX_free(context_);
  }
  TlsFrontDoor(const TlsFrontDoor&) = delete;
  TlsFrontDoor& operator=(const TlsFrontDoor&) = delete;

  // The certificate is for localhost, the name the URI must give.
  std::string uri() const {
    return "ipps://localhost:" + std::to_string(listener_.port()) + "/ipp/print";
  }
  // The connections whose handshake completed.
  int handshakes() const { return handshakes_; }

 private:
  static X509* selfSigned(EVP_PKEY* key) {
    X509* certificate = X509_new();
    if (certificate == nullptr || key == nullptr) return certificate;
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX extensions;
    X509V3_set_ctx_nodb(&extensions);
    X509V3_set_ctx(&extensions, certificate, certificate, nullptr, nullptr, 0);
    if (X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &extensions, NID_subject_alt_name,
                                                    "DNS:localhost,IP:127.0.0.1")) {
      X509_add_ext(certificate, names, -1);
      X509_EXTENSION_free(names);
    }
    X509_sign(certificate, key, EVP_sha256());
    return certificate;
  }

  void serve() {
    while (listener_.await(listener_.fd(), POLLIN)) {
      const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      clients_.push_back(fd);
      connections_.emplace_back([this, fd] { relay(fd); });
    }
  }

  void relay(int client) {
    SSL* tls = SSL_new(context_);
    const int backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(backendPort_));
    // The handshake, on the blocking socket, with the session tickets after it.
    if (tls != nullptr && SSL_set_fd(tls, client) == 1 && SSL_accept(tls) == 1 &&
        ::connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      ++handshakes_;
      char buffer[16384];
      for (;;) {
        if (SSL_pending(tls) == 0) {
          pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
          if (::poll(fds, 2, 100) < 0) break;
          if (listener_.stopping()) break;
          if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(backend, buffer, sizeof buffer, 0);
            if (n <= 0 || SSL_write(tls, buffer, static_cast<int>(n)) != n) break;
            continue;
          }
          if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        }
        const int n = SSL_read(tls, buffer, sizeof buffer);
        if (n <= 0) break;
        if (!listener_.sendAll(backend, buffer, static_cast<std::size_t>(n), nullptr)) break;
      }
      SSL_shutdown(tls);
    }
    SSL_free(tls);
    ::close(backend);
    ::shutdown(client, SHUT_RDWR);  // closed with the front door, whose list names it
  }

  int backendPort_;
  SSL_CTX* context_ = nullptr;
  LoopbackListener listener_;
  std::atomic<int> handshakes_{0};
  std::vector<int> clients_;
  std::vector<std::thread> connections_;
  std::thread thread_;
};

}  // namespace kestrun::testing
