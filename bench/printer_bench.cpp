// Prints envelopes to a pseudo-terminal printer and reports how long printEnvelope takes and
// how many write calls reach the device per envelope.
//
//   build/kestrun_printer_bench [envelopes]

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "envelope/print_job.h"
#include "envelope/printer_channel.h"
#include "platform/printers/printer_port.h"
#include "support/pty_printer.h"

namespace {

using namespace kestrun;

// Counts the calls that reach the real port.
class CountingPort : public platform::PrinterPort {
 public:
  explicit CountingPort(platform::PrinterPort& port) : port_(port) {}
  ErrorCode open() override { return port_.open(); }
  ErrorCode write(std::span<const std::uint8_t> bytes) override {
    // Counted before the call is forwarded, so a write that fails counts too. The figure is calls
    // into the port, not bytes.
    ++writes;
    return port_.write(bytes);
  }
  ErrorCode endJob() override { return port_.endJob(); }
  void close() override { port_.close(); }
  long writes = 0;

 private:
  // Borrowed, not owned: the wrapped port must outlive this one, which main ensures by declaring
  // linuxPort first.
  platform::PrinterPort& port_;
};

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 from atoi and is raised to 1, so there is at least one
  // sample for front() and no division by zero below.
  const int envelopes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  kestrun::testing::PtyPrinter printer;
  const int master = printer.master();
  const char* name = printer.path().c_str();
  ::setenv("KESTRUN_LPT1", name, 1);

  std::atomic<bool> done = false;
  std::atomic<long> received = 0;
  // Drains the master side while the main thread prints; with nobody reading, the terminal's
  // buffer would fill and hold up the writes being timed.
  std::thread reader([&] {
    char buffer[65536];
    while (!done) {
      pollfd ready{master, POLLIN, 0};
      // The 50 ms limit lets an idle reader look at done again, so that join() can return.
      if (::poll(&ready, 1, 50) <= 0) continue;
      for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) received += n;
    }
  });

  Books books;
  books.returnBook.slots[1] = {"Marta Ojeda", "17 Harrow Lane", "Quill Bay", "NS", "B3K 5T2"};
  books.mailingBook.slots[1] = {"Emile Vachon", "400 Larch St", "Thornbury", "ON", "N0H 2P0"};
  books.returnChoice = 1;
  books.mailingChoice = 1;

  platform::LinuxPrinterPort linuxPort;
  CountingPort port(linuxPort);
  PrinterChannel channel(port);
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(envelopes));
  for (int n = 0; n < envelopes; ++n) {
    const auto start = std::chrono::steady_clock::now();
    printEnvelope(channel, books);
    const auto end = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  channel.close();
  // Gives the reader time to collect the last bytes before done ends its loop; received is read
  // only after the join.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  done = true;
  reader.join();

  // Taken before the sort, which loses the order of printing.
  const double first = micros.front();
  std::sort(micros.begin(), micros.end());
  // The index is rounded down: with 1000 samples, 0.5 gives 499.5 and picks element 499, and 0.99
  // gives 989.01 and picks 989.
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
  std::printf("envelopes: %d through the pseudo-terminal printer %s\n", envelopes, name);
  std::printf("first envelope (opens the device): %.1f us\n", first);
  std::printf("printEnvelope: min %.1f us, median %.1f us, p99 %.1f us, max %.1f us\n", at(0),
              at(0.5), at(0.99), micros.back());
  std::printf("write calls per envelope: %.1f\n", static_cast<double>(port.writes) / envelopes);
  std::printf("bytes per envelope at the printer: %.1f\n",
              static_cast<double>(received) / envelopes);
  return 0;
}
