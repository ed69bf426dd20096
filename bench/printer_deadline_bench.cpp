// Printers that misbehave, with the real 30 s timeout: for each, the report and the seconds
// from the start of the run to it (all at once, each run a process of its own, so that the
// whole takes half a minute), the peak memory of the run whose printer sends an answer
// without end beside an ordinary one, an ipps:// printer with TLS 1.3 session tickets, the
// time that a socket:// job's end takes on a clean close beside the end sent at once, and PDF
// runs killed while they write.
//
//   build/kestrun_printer_deadline_bench

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/error_report.h"
#include "envelope/print_job.h"
#include "envelope/printer_channel.h"
#include "platform/printers/pages/print_targets.h"
#include "platform/printers/printer_port.h"
#include "support/envelope_books.h"
#include "support/fatal_error.h"
#include "support/hostile_ipp_printer.h"
#include "support/ipp_printer.h"
#include "support/loopback_printer.h"
#include "support/processes.h"
#include "support/temp_files.h"

namespace {

using namespace kestrun;
using Clock = std::chrono::steady_clock;
using testing::HostileIppPrinter;
using Misbehaviour = HostileIppPrinter::Misbehaviour;
using std::chrono::milliseconds;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The error report's message for a run's exit status, or what became of the envelope.
std::string reportOf(int code) {
  if (code == 0) return "printed";
  if (code > 0 && code < 128) return std::string(errorText(static_cast<ErrorCode>(code)));
  return "ended by signal " + std::to_string(code - 128);
}

// The print module linked into this program: no module file is looked for.
platform::Result<platform::PrintModule*> linkedPrintModule() {
  return {ErrorCode::None, &platform::printModule()};
}

// One envelope on `target` with the real timeout; its error code.
int printEnvelopeOn(const std::string& target) {
  ::setenv("KESTRUN_LPT1", target.c_str(), 1);
  platform::PrinterPortOptions options;
  options.printModule = linkedPrintModule;
  platform::LinuxPrinterPort port(options);
  PrinterChannel channel(port);
  return static_cast<int>(testing::errorCodeOf([&] {
    printEnvelope(channel, testing::plainBooks());
    channel.close();
  }));
}

struct Case {
  std::string what;
  std::string target;
  std::vector<std::string> environment;  // NAME=value for the child
  testing::Child child;
  Clock::time_point started;
  int code = -1;
  double seconds = 0;
  long peakKilobytes = 0;
};

// Starts the case's run: this program again, printing one envelope, with a home of its own
// (where libcups remembers an ipps:// printer's certificate; a root run prints as nobody, whose
// home it is). A new program, not a fork of this one, whose threads serve the printers and may
// hold a lock of libcups' at any moment.
void start(Case& c, const testing::TempDirectory& home) {
  testing::ChildOptions options;
  options.environment = c.environment;
  options.environment.push_back("HOME=" + home.path().string());
  options.diesWithTest = true;
  const bool root = ::geteuid() == 0;
  if (root) ::chmod(home.path().c_str(), 0777);
  options.beforeExec = [root] {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(126);
  };
  c.started = Clock::now();
  c.child = testing::startChild({"/proc/self/exe", "--print", c.target}, options);
}

void misbehavingPrinters() {
  std::printf("IPP printers and CUPS spoolers that misbehave, each request within 30 s:\n");
  const auto script = [](Misbehaviour misbehaviour, milliseconds pace, milliseconds lasts) {
    HostileIppPrinter::Script script;
    script.misbehaviour = misbehaviour;
    script.pace = pace;
    script.lasts = lasts;
    return script;
  };
  const auto redirect = [](int status, const std::string& location) {
    HostileIppPrinter::Script script;
    script.misbehaviour = Misbehaviour::Redirect;
    script.status = status;
    script.location = location;
    return script;
  };
  const milliseconds hour(3'600'000);
  std::vector<std::unique_ptr<HostileIppPrinter>> printers;
  std::vector<Case> cases;
  const auto add = [&](const std::string& what, HostileIppPrinter::Script s, bool cups = false,
                       const std::string& scheme = "ipp", const std::string& path = "/ipp/print") {
    printers.push_back(std::make_unique<HostileIppPrinter>(s));
    const HostileIppPrinter& printer = *printers.back();
    Case c;
    c.what = what;
    c.target = printer.uri(scheme, path);
    if (cups) {
      c.target = "cups:envelopes";
      c.environment = {"CUPS_SERVER=127.0.0.1:" + std::to_string(printer.port())};
    }
    cases.push_back(c);
  };
  add("ipp: 301 to itself elsewhere, for ever", redirect(301, ""), false, "ipp", "/ipp/moved");
  add("ipp: 307 to itself, for ever", redirect(307, ""));
  add("ipp: 302 to the same URI, for ever", redirect(302, ""));
  add("ipp: a byte every 2 s", script(Misbehaviour::Trickle, milliseconds(2000), hour));
  add("ipp: 100 Continue every second",
      script(Misbehaviour::ContinueForever, milliseconds(1000), hour));
  add("ipp: the headers, then nothing", script(Misbehaviour::StallAfterHeaders, {}, hour));
  add("ipp: half the answer, then nothing", script(Misbehaviour::StallHalfway, {}, hour));
  add("ipp: an answer without end, at full speed", script(Misbehaviour::EndlessBody, {}, {}));
  add("ipp: an ordinary printer (for the memory)", script(Misbehaviour::None, {}, {}));
  add("ipps: a TLS handshake never answered", script(Misbehaviour::Silent, {}, {}), false, "ipps");
  add("cups: a spooler that sends a byte every 2 s",
      script(Misbehaviour::Trickle, milliseconds(2000), hour), true);
  add("cups: a spooler that sends its headers, then nothing",
      script(Misbehaviour::StallAfterHeaders, {}, hour), true);
  add("cups: a spooler that redirects, for ever", redirect(301, ""), true);

  // An ipps:// printer with OpenSSL's TLS 1.3 and its two session tickets, in front of a real
  // IPP Everywhere printer.
  std::unique_ptr<testing::PrivateSystemBus> bus;
  std::unique_ptr<testing::IppEvePrinter> eve;
  std::unique_ptr<testing::TlsFrontDoor> front;
  if (::access(testing::kIppEvePrinter, X_OK) == 0 && ::access(testing::kDbusDaemon, X_OK) == 0) {
    bus = std::make_unique<testing::PrivateSystemBus>();
    eve = std::make_unique<testing::IppEvePrinter>(
        *bus, testing::IppPrinterSetup{{"application/pdf"}, "", ""});
    if (bus->up() && eve->awaitReady()) {
      front = std::make_unique<testing::TlsFrontDoor>(eve->port());
      Case c;
      c.what = "ipps: TLS 1.3 with two session tickets (to ippeveprinter)";
      c.target = front->uri();
      cases.push_back(c);
    }
  }

  std::vector<std::unique_ptr<testing::TempDirectory>> homes;
  for (Case& c : cases) {
    homes.push_back(std::make_unique<testing::TempDirectory>());
    start(c, *homes.back());
  }
  // Each as it ends, so that its seconds are its own.
  for (std::size_t ended = 0; ended < cases.size();) {
    rusage usage{};
    int status = 0;
    const pid_t pid = ::wait4(-1, &status, 0, &usage);
    if (pid < 0) break;
    for (Case& c : cases) {
      if (c.child.pid != pid) continue;
      c.seconds = secondsSince(c.started);
      c.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      c.peakKilobytes = usage.ru_maxrss;
      ++ended;
    }
  }
  for (const Case& c : cases) {
    std::printf("  %-58s %-18s %6.2f s   peak %5.1f MB\n", c.what.c_str(), reportOf(c.code).c_str(),
                c.seconds, static_cast<double>(c.peakKilobytes) / 1024);
  }
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (cases[i].what.find("without end") != std::string::npos) {
      std::printf("  (the printer without end sent %.1f MB before the program stopped reading)\n",
                  static_cast<double>(printers[i]->bytesSent()) / (1 << 20));
    }
    if (cases[i].what.find("for ever") != std::string::npos) {
      std::printf("  (%s: %d requests)\n", cases[i].what.c_str(), printers[i]->requests());
    }
  }
  if (eve) std::printf("  (ippeveprinter kept %zu document)\n", eve->documents().size());
}

// The time from the envelope's last byte to its end (endJob) on a socket printer that reads
// the job to its end and closes: the program's, and a plain client's that sends the job's end
// at once and waits for the printer's close.
void socketCleanClose() {
  constexpr int kRounds = 40;
  const std::string envelope = testing::envelopeBytes(testing::plainBooks());
  testing::LoopbackPrinter printer(testing::LoopbackPrinter::Ending::ReadsAllAndCloses);
  ::setenv("KESTRUN_LPT1", printer.uri().c_str(), 1);
  std::vector<double> program;
  for (int round = 0; round < kRounds; ++round) {
    platform::LinuxPrinterPort port;
    if (port.open() != ErrorCode::None) return;
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(envelope.data()), envelope.size());
    if (port.write(bytes) != ErrorCode::None) return;
    const Clock::time_point last = Clock::now();
    if (port.endJob() != ErrorCode::None) return;
    program.push_back(secondsSince(last) * 1000);
  }
  ::unsetenv("KESTRUN_LPT1");
  std::vector<double> plain;
  const int port = std::stoi(printer.uri().substr(printer.uri().rfind(':') + 1));
  for (int round = 0; round < kRounds; ++round) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    if (::send(fd, envelope.data(), envelope.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(envelope.size()))
      return;
    const Clock::time_point last = Clock::now();
    ::shutdown(fd, SHUT_WR);
    char byte;
    while (::recv(fd, &byte, 1, 0) > 0) {
    }
    plain.push_back(secondsSince(last) * 1000);
    ::close(fd);
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf(
      "socket:// clean close, the envelope's end to its confirmation (median of %d): %.1f ms; "
      "a client that sends the end at once: %.2f ms; extra: %.1f ms\n",
      kRounds, median(program), median(plain), median(program) - median(plain));
}

// Envelopes to a PDF file, one after another until the process is killed.
[[noreturn]] void printEnvelopesForEver(const std::string& pdf) {
  ::setenv("KESTRUN_LPT1", ("pdf:" + pdf).c_str(), 1);
  platform::PrinterPortOptions options;
  options.printModule = linkedPrintModule;
  platform::LinuxPrinterPort port(options);
  PrinterChannel channel(port);
  for (;;) printEnvelope(channel, testing::plainBooks());
}

// PDF runs killed at random moments: the PDF after each kill, and the files beside it.
void killedPdfRuns() {
  constexpr int kKills = 160;
  testing::TempDirectory folder;
  const std::string pdf = folder / "envelopes.pdf";
  std::minstd_rand random(7);
  int whole = 0;
  int present = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t child = testing::startChild({"/proc/self/exe", "--pdf-for-ever", pdf}).pid;
    std::this_thread::sleep_for(milliseconds(20 + random() % 200));
    ::kill(child, SIGKILL);
    testing::waitChild(child);
    if (std::filesystem::exists(pdf)) {
      ++present;
      const std::string bytes = testing::readFile(pdf);
      whole +=
          bytes.starts_with("%PDF-") && bytes.find("%%EOF", bytes.size() - 8) != std::string::npos;
    }
  }
  int beside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    beside += entry.path().filename().string().starts_with(".kestrun-pdf-");
  }
  std::printf(
      "pdf: %d runs killed while printing: the PDF whole after %d of the %d kills that "
      "left one; files left beside it: %d\n",
      kKills, whole, present, beside);
}

}  // namespace

int main(int argc, char** argv) {
  // The runs that the figures start, each a program of its own.
  if (argc == 3 && std::string(argv[1]) == "--print") return printEnvelopeOn(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--pdf-for-ever") printEnvelopesForEver(argv[2]);
  ::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  misbehavingPrinters();
  socketCleanClose();
  killedPdfRuns();
  return 0;
}
