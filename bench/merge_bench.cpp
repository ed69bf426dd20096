// kestrun merge of N envelopes (1,000) to pdf:, beside the same envelopes printed one by one
// through the menu (choice 5, the PDF written whole after each):
//  - merge in a process of its own: the time of each envelope (its stream laid out), the mean
//    over the first and the last hundred, the PDF written once at the end, the total, and the
//    process's peak memory;
//  - the built binary's `kestrun merge` from outside: its total time and peak memory;
//  - the menu: the time from Enter on choice 5 to the menu drawn again, the mean over the
//    first and the last hundred, their sum, and the program's peak memory.
// Every envelope carries the same two addresses, so both print the same pages.
// Usage: kestrun_merge_bench PATH-TO-KESTRUN [ENVELOPES]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "menu_printing.h"
#include "platform/posix/command_platform.h"
#include "support/processes.h"

namespace {

namespace fs = std::filesystem;
using kestrun_bench::Clock;
using kestrun_bench::millisecondsBetween;

double mean(const std::vector<double>& times, std::size_t from, std::size_t to) {
  to = std::min(to, times.size());
  if (from >= to) return 0;
  return std::accumulate(times.begin() + static_cast<std::ptrdiff_t>(from),
                         times.begin() + static_cast<std::ptrdiff_t>(to), 0.0) /
         static_cast<double>(to - from);
}

// The first envelope alone (it finds the fonts and opens the print module), the first and the
// last hundred.
void reportHundreds(const char* what, const std::vector<double>& times) {
  const std::size_t n = times.size();
  std::printf("%s: envelope 1 %.3f ms; envelopes 1-100 %.3f ms each (2-100 %.3f ms), %zu-%zu "
              "%.3f ms each\n",
              what, times.front(), mean(times, 0, 100), mean(times, 1, 100), n > 100 ? n - 99 : 1,
              n, mean(times, n > 100 ? n - 100 : 0, n));
}

long pagesOf(const fs::path& pdf) {
  const kestrun::testing::ProcessResult info = kestrun::testing::runProcess({"pdfinfo", pdf});
  const std::size_t at = info.output.find("Pages:");
  return at == std::string::npos ? -1 : std::stol(info.output.substr(at + 6));
}

// The merge in this program's own code, in a child process so that its memory is its alone.
void mergeInProcess(const fs::path& folder, int envelopes) {
  std::fflush(stdout);
  const pid_t child = kestrun::testing::forkChild([&] {
    if (::chdir(folder.c_str()) != 0) return 1;
    // The command's own words go nowhere; the figures to standard output.
    const int figures = ::dup(STDOUT_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY);
    ::dup2(nowhere, STDOUT_FILENO);
    kestrun::platform::PosixCommandPlatform platform;
    kestrun::commands::CommandContext context(platform, "merge");
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(envelopes));
    const auto start = Clock::now();
    auto last = start;
    const int status = kestrun::commands::mergeCommand(
        context, {"list.csv", "--to", "pdf:merge.pdf"}, [&](int, int) {
          const auto now = Clock::now();
          times.push_back(millisecondsBetween(last, now));
          last = now;
        });
    const auto end = Clock::now();
    std::fflush(stdout);
    ::dup2(figures, STDOUT_FILENO);
    if (status != 0 || static_cast<int>(times.size()) != envelopes) return 1;
    reportHundreds("merge (in process)", times);
    std::printf("merge (in process): the PDF written at the end %.1f ms; total %.1f ms, %.3f ms "
                "an envelope\n",
                millisecondsBetween(last, end), millisecondsBetween(start, end),
                millisecondsBetween(start, end) / envelopes);
    std::fflush(stdout);
    return 0;
  });
  rusage usage{};
  if (kestrun::testing::waitChild(child, &usage) != 0) {
    std::printf("merge (in process) failed\n");
    return;
  }
  std::printf("merge (in process): peak memory %ld KiB; %ld pages, %.1f KB\n", usage.ru_maxrss,
              pagesOf(folder / "merge.pdf"),
              static_cast<double>(fs::file_size(folder / "merge.pdf")) / 1000.0);
}

// `kestrun merge` as a user runs it.
void mergeBinary(const std::string& binary, const fs::path& folder) {
  kestrun::testing::ChildOptions options;
  options.directory = folder;
  options.newSession = true;
  options.environment = {"XDG_CONFIG_HOME=" + (folder / "config").string()};  // no settings file
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  options.output = nowhere;
  const auto start = Clock::now();
  const kestrun::testing::Child child = kestrun::testing::startChild(
      {binary, "merge", "list.csv", "--to", "pdf:binary.pdf"}, options);
  rusage usage{};
  const int status = kestrun::testing::waitChild(child.pid, &usage);
  const double total = millisecondsBetween(start, Clock::now());
  ::close(nowhere);
  if (status != 0) {
    std::printf("kestrun merge failed with %d\n", status);
    return;
  }
  std::printf("kestrun merge (the binary): total %.1f ms, peak memory %ld KiB; %ld pages\n", total,
              usage.ru_maxrss, pagesOf(folder / "binary.pdf"));
}

void throughTheMenu(const std::string& binary, int envelopes) {
  long peak = 0, pages = 0;
  const std::vector<double> times = kestrun_bench::printInOneRun(
      binary, "pdf:envelopes.pdf", envelopes, {}, [&](kestrun_bench::MenuRun& run) {
        peak = kestrun_bench::peakKilobytes(run.program->pid());
        pages = pagesOf(run.folder->path() / "envelopes.pdf");
      });
  reportHundreds("menu (choice 5)", times);
  std::printf("menu (choice 5): the %d envelopes %.1f ms in all (Enter to the menu, summed), "
              "peak memory %ld KiB; %ld pages\n",
              envelopes, std::accumulate(times.begin(), times.end(), 0.0), peak, pages);
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary;
  int envelopes = 0;
  if (!kestrun_bench::benchArguments(argc, argv, binary, envelopes)) return 2;
  kestrun::testing::TempDirectory folder;
  kestrun::testing::writeFile(folder.path() / "RETADD.DAT", kestrun_bench::kReturnBook);
  std::string list = "Name,Street,City,Province,Postal Code\r\n";
  for (int n = 0; n < envelopes; ++n) list += "Lena Marchand,88 Rue Cartier,Lac-Brome,ON,E4L 1B2\r\n";
  kestrun::testing::writeFile(folder.path() / "list.csv", list);

  std::printf("(%d envelopes to pdf:, each with the same two addresses)\n", envelopes);
  mergeInProcess(folder.path(), envelopes);
  mergeBinary(binary, folder.path());
  throughTheMenu(binary, envelopes);
  return 0;
}
