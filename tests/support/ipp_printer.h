#pragma once

// A real IPP Everywhere printer for tests: ippeveprinter from cups-ipp-utils on a free
// loopback port, keeping every job it receives in a spool folder of its own. It needs a D-Bus
// system bus to start, which it gets as a private dbus-daemon with its own configuration.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/processes.h"
#include "support/temp_files.h"

namespace kestrun::testing {

// Found when the build was configured; empty when not installed.
inline constexpr const char* kIppEvePrinter = KESTRUN_IPPEVEPRINTER;
inline constexpr const char* kDbusDaemon = KESTRUN_DBUS_DAEMON;

// Starts a program with its output thrown away; it dies with the test process.
inline pid_t startQuietly(const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ChildOptions options;
  options.input = options.output = options.error = null;
  options.diesWithTest = true;
  for (const auto& [name, value] : environment) options.environment.push_back(name + "=" + value);
  const pid_t pid = startChild(arguments, options).pid;
  ::close(null);
  return pid;
}

inline void stopProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int wait = 0; wait < 300; ++wait) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = 0;
}

// A loopback TCP port that nothing listens on at the moment.
inline int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool acceptsConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return up;
}

// A D-Bus system bus of the test's own.
class PrivateSystemBus {
 public:
  PrivateSystemBus() {
    writeFile(folder_ / "bus.conf",
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n  <type>system</type>\n  <listen>unix:path=" +
                  socket() +
                  "</listen>\n  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n    <allow user=\"*\"/>\n"
                  "    <allow own=\"*\"/>\n    <allow send_type=\"method_call\"/>\n"
                  "    <allow send_type=\"signal\"/>\n    <allow send_type=\"method_return\"/>\n"
                  "    <allow send_type=\"error\"/>\n    <allow receive_type=\"method_call\"/>\n"
                  "    <allow receive_type=\"signal\"/>\n"
                  "    <allow receive_type=\"method_return\"/>\n"
                  "    <allow receive_type=\"error\"/>\n  </policy>\n</busconfig>\n");
    pid_ = startQuietly({kDbusDaemon, "--nofork", "--config-file=" + (folder_ / "bus.conf")}, {});
    for (int wait = 0; wait < 500 && !std::filesystem::exists(socket()); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~PrivateSystemBus() { stopProcess(pid_); }
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

  bool up() const { return std::filesystem::exists(socket()); }
  std::string socket() const { return folder_ / "system_bus_socket"; }
  std::string address() const { return "unix:path=" + socket(); }

 private:
  TempDirectory folder_;
  pid_t pid_ = -1;
};

struct IppPrinterSetup {
  std::vector<std::string> formats;  // document-format-supported, as -f takes them
  std::string command;               // what "prints" each job (-c); by default a command that
                                     // prints at once (without one, each job takes seconds)
  std::string keys;                  // the folder of its TLS keys; a fresh one by default
};

class IppEvePrinter {
 public:
  IppEvePrinter(const PrivateSystemBus& bus, const IppPrinterSetup& setup)
      : port_(freeLoopbackPort()) {
    std::filesystem::create_directory(folder_ / "spool");
    std::filesystem::create_directory(folder_ / "keys");
    std::string formats;
    for (const std::string& format : setup.formats)
      formats += (formats.empty() ? "" : ",") + format;
    std::vector<std::string> arguments{
        kIppEvePrinter, "-k",        "-d", folder_ / "spool",
        "-n",           "localhost", "-p", std::to_string(port_),
        "-r",           "off",       "-K", setup.keys.empty() ? folder_ / "keys" : setup.keys};
    if (!formats.empty()) {
      arguments.push_back("-f");
      arguments.push_back(formats);
    }
    arguments.push_back("-c");
    arguments.push_back(setup.command.empty() ? "/bin/true" : setup.command);
    arguments.push_back("Envelope printer");
    pid_ = startQuietly(arguments, {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()},
                                    {"CUPS_SERVERROOT", folder_ / "keys"}});
  }
  ~IppEvePrinter() { stopProcess(pid_); }
  IppEvePrinter(const IppEvePrinter&) = delete;
  IppEvePrinter& operator=(const IppEvePrinter&) = delete;

  // True once it answers on its port.
  bool awaitReady() {
    for (int wait = 0; wait < 500; ++wait) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      if (acceptsConnections(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  int port() const { return port_; }
  std::string uri(const std::string& scheme = "ipp") const {
    return scheme + "://localhost:" + std::to_string(port_) + "/ipp/print";
  }

  // The documents it has kept, oldest job first (spool files are named after the job id).
  std::vector<std::filesystem::path> documents() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "spool")) {
      if (entry.path().extension() != ".prn" || entry.file_size() > 0)
        found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::stoi(a.filename().string()) < std::stoi(b.filename().string());
    });
    return found;
  }

 private:
  TempDirectory folder_;
  int port_;
  pid_t pid_ = -1;
};

}  // namespace kestrun::testing
