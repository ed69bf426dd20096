// Figures of printing to the new targets, measured on the built binary from outside, on a
// pseudo-terminal of 80x25:
//  - the time from Enter on choice 5 to the menu drawn again, with pdf: and with ipp: to a
//    local ippeveprinter (listing PDF; and listing PCL, which is sent the raw stream);
//  - the size of the PDF per envelope page;
//  - how the time and the file grow over 1,000 envelopes in one run, since the PDF is written
//    whole after each envelope, and the program's peak memory along the way;
//  - the time from Enter on choice 5 to the menu, median of 20, on the printer most homes have
//    (ippeveprinter with its default formats and margins): through a CUPS everywhere queue of a
//    private cupsd with the machine's filters, and directly over ipp://.
// Usage: kestrun_print_bench PATH-TO-KESTRUN [ENVELOPES]

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "menu_printing.h"
#include "support/cups_daemon.h"
#include "support/ipp_printer.h"
#include "support/pty_program.h"

namespace {

namespace fs = std::filesystem;
using kestrun_bench::MenuRun;
using kestrun_bench::peakKilobytes;
using kestrun_bench::printOnce;
using kestrun_bench::PtyProgram;
using kestrun_bench::startAtMenu;

void report(const char* what, std::vector<double> times) {
  const double first = times.front();
  std::sort(times.begin(), times.end());
  std::printf("%s: first %.2f ms, median %.2f ms, slowest %.2f ms (%zu envelopes)\n", what, first,
              times[times.size() / 2], times.back(), times.size());
}

// Twenty envelopes in one run on `target`, and their times.
void timeTwenty(const std::string& binary, const std::string& target, const std::string& label,
                const std::vector<std::string>& environment) {
  report((label + " time from Enter on choice 5 to the menu drawn again").c_str(),
         kestrun_bench::printInOneRun(binary, target, 20, environment));
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary;
  int envelopes = 0;
  if (!kestrun_bench::benchArguments(argc, argv, binary, envelopes)) return 2;
  std::printf(
      "(the time of one envelope counts up to the menu's last byte; the 50 ms of quiet "
      "after it are not counted)\n");

  // pdf: the first 20 envelopes for the time, then on to `envelopes` for the growth.
  {
    MenuRun run = startAtMenu(binary, "pdf:envelopes.pdf");
    PtyProgram& program = *run.program;
    const fs::path pdf = run.folder->path() / "envelopes.pdf";
    const long atMenu = peakKilobytes(program.pid());
    std::vector<double> times;
    std::map<int, double> timeAt;
    std::map<int, long> sizeAt;
    std::map<int, long> peakAt;
    for (int n = 1; n <= envelopes; ++n) {
      const double time = printOnce(program);
      if (n <= 20) times.push_back(time);
      if (n == 1 || n == 10 || n == 20 || n == 100 || n == 500 || n == envelopes) {
        timeAt[n] = time;
        sizeAt[n] = static_cast<long>(fs::file_size(pdf));
        peakAt[n] = peakKilobytes(program.pid());
      }
    }
    report("pdf: time from Enter on choice 5 to the menu drawn again", times);
    std::printf("pdf: peak memory at the menu before printing: %ld KiB\n", atMenu);
    for (const auto& [n, time] : timeAt) {
      std::printf(
          "pdf: envelope %4d: %8.2f ms, file %8ld bytes (%.1f KB a page), peak memory "
          "%ld KiB\n",
          n, time, sizeAt[n], sizeAt[n] / 1000.0 / n, peakAt[n]);
    }
    program.send("6\r");
    program.waitForExit();
  }

  // ipp: to ippeveprinter on a loopback port.
  using kestrun::testing::IppEvePrinter;
  if (::access(kestrun::testing::kIppEvePrinter, X_OK) != 0) {
    std::printf("ipp: ippeveprinter is not installed; no figures\n");
    return 0;
  }
  kestrun::testing::PrivateSystemBus bus;
  for (const auto& [format, label] :
       {std::pair{std::string("application/pdf"), "ipp: (printer takes PDF)"},
        {std::string("application/vnd.hp-PCL"), "ipp: (printer takes PCL, raw stream)"}}) {
    IppEvePrinter printer(bus, {{format}, "", ""});
    if (!printer.awaitReady()) {
      std::printf("%s ippeveprinter did not start\n", label);
      continue;
    }
    timeTwenty(binary, printer.uri(), label, {});
  }

  // The printer at home: ippeveprinter as it comes (PWG raster and URF, margins of 1/4 in),
  // through an everywhere queue and directly.
  using kestrun::testing::CupsDaemon;
  if (*kestrun::testing::kCupsd == '\0' || !CupsDaemon::systemFiltersInstalled()) {
    std::printf("home printer: cupsd or its filters (cups, cups-filters) are not installed\n");
    return 0;
  }
  kestrun::testing::HomePrinter home;
  if (!home.ready()) {
    std::printf("home printer: %s\n", home.problem().c_str());
    return 0;
  }
  CupsDaemon daemon(CupsDaemon::Filters::System);
  ::setenv("CUPS_SERVER", daemon.socket().c_str(), 1);
  cupsSetServer(nullptr);
  if (!daemon.awaitReady() ||
      !daemon.addQueue("Home", {"-v", home.printer().uri(), "-m", "everywhere"}) ||
      !daemon.awaitQueueReady("Home", "application/pdf")) {
    std::printf("home printer: the everywhere queue could not be made\n");
    return 0;
  }
  for (const auto& [target, label] :
       {std::pair{std::string("cups:Home"), "home printer, through the CUPS everywhere queue:"},
        {home.printer().uri(), "home printer, directly over ipp:// (PWG raster):"}}) {
    timeTwenty(binary, target, label, {"CUPS_SERVER=" + daemon.socket(), "PRINTER=", "LPDEST="});
  }
  return 0;
}
