// How long after a printer stops taking bytes the program reports "Device timeout", with the
// real 30 s timeout: a network printer that stops reading a large job part way, and a
// terminal-type device that nobody reads. Both run at once, so the figure takes half a minute.
//
//   build/kestrun_printer_stall_bench

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/linux/printer_port.h"

namespace {

using namespace kestrun;
using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A job that no socket or terminal buffer holds whole.
const std::string& largeJob() {
  static const std::string job(64 << 20, 'x');
  return job;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void socketPrinterStops() {
  const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listening, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listening, 1) != 0 ||
      ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return;
  }
  // The printer reads the first 8 MB of the job, then nothing more.
  std::atomic<Clock::rep> lastRead{0};
  std::atomic<bool> measured{false};
  std::thread printer([&] {
    const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    char buffer[1 << 16];
    for (std::size_t taken = 0; taken < (8u << 20);) {
      const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      taken += static_cast<std::size_t>(n);
      lastRead = Clock::now().time_since_epoch().count();
    }
    while (!measured) ::poll(nullptr, 0, 50);  // holds the connection open past the timeout
    ::close(connection);
  });

  platform::PrinterPortOptions options;  // the real timeout
  // Only this program's own printer target; nothing else reads the setting meanwhile.
  const std::string uri = "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  ::setenv("KESTRUN_LPT1", uri.c_str(), 1);
  platform::LinuxPrinterPort port(options);
  const ErrorCode opened = port.open();
  ::unsetenv("KESTRUN_LPT1");
  if (opened != ErrorCode::None) return;
  const Clock::time_point start = Clock::now();
  const ErrorCode result = port.write(bytesOf(largeJob()));
  const Clock::time_point end = Clock::now();
  const Clock::time_point stalled{Clock::duration(lastRead.load())};
  std::printf("socket printer that stops reading a 64 MB job after 8 MB: %s %.2f s after its "
              "last read (%.2f s after the job began)\n",
              result == ErrorCode::DeviceTimeout ? "Device timeout" : "NO TIMEOUT",
              secondsBetween(stalled, end), secondsBetween(start, end));
  measured = true;
  port.close();
  printer.join();
  ::close(listening);
}

void terminalNobodyReads() {
  int master = -1;
  int slave = -1;
  char name[256] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return;
  }
  platform::PrinterPortOptions options;
  options.defaultDevices = {name};  // LPT1 unset: the first default device
  platform::LinuxPrinterPort port(options);
  if (port.open() != ErrorCode::None) return;
  const Clock::time_point start = Clock::now();
  const ErrorCode result = port.write(bytesOf(largeJob()));
  const Clock::time_point end = Clock::now();
  std::printf("terminal device that nobody reads: %s %.2f s after the job began (its buffer "
              "fills at once)\n",
              result == ErrorCode::DeviceTimeout ? "Device timeout" : "NO TIMEOUT",
              secondsBetween(start, end));
  port.close();
  ::close(slave);
  ::close(master);
}

}  // namespace

int main() {
  // The terminal's port is opened before the socket's sets KESTRUN_LPT1.
  ::unsetenv("KESTRUN_LPT1");
  std::thread terminal(terminalNobodyReads);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  socketPrinterStops();
  terminal.join();
  return 0;
}
