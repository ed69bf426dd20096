// Figures of the whole program, measured on the built binary from outside (the bytes it sends
// to its terminal are display_bench's):
//  - the time from the finished title screen to the drawn menu;
//  - its peak memory after 1,000 and after 100,000 trips through the menu, with the keys
//    from a pipe and no terminal at all;
//  - the CPU time it uses while it waits 10 s for a key at the menu;
//  - the time from Enter on choice 5 to the menu drawn again, with a pseudo-terminal printer.
// Usage: kestrun_program_bench PATH-TO-KESTRUN

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "menu_printing.h"
#include "support/pty_printer.h"
#include "support/pty_program.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using kestrun_bench::Clock;
using kestrun_bench::millisecondsBetween;
using kestrun::testing::PtyProgram;

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// CPU time of a process so far, in nanoseconds, from the scheduler's own count.
unsigned long long cpuNanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long running = 0;
  in >> running;
  return running;
}

// The number of write system calls a process has made so far.
unsigned long long writeCalls(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  unsigned long long value = 0;
  while (in >> key >> value) {
    if (key == "syscw:") return value;
  }
  return 0;
}

struct MemoryRun {
  pid_t pid = -1;
  pid_t writer = -1;
  int input = -1;  // the read end of the program's standard input, kept to see it drained
  std::unique_ptr<kestrun::testing::TempDirectory> dir;
  long trips = 0;
};

// The program with `trips` entries of 0 on a pipe as its standard input, in a session of its
// own (no terminal). A writer process feeds the pipe; the pipe then stays open, so that the
// program waits for more with everything it used still in place.
MemoryRun startMemoryRun(const std::string& binary, long trips) {
  MemoryRun run;
  run.dir = std::make_unique<kestrun::testing::TempDirectory>();
  run.trips = trips;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  kestrun::testing::ChildOptions options;
  options.directory = run.dir->path();
  options.input = pipeFds[0];
  options.output = options.error = null;
  options.newSession = true;
  options.environment = {"XDG_CONFIG_HOME=" + (run.dir->path() / "config").string()};
  run.pid = kestrun::testing::startChild({binary}, options).pid;
  close(null);
  const int feed = pipeFds[1];
  run.writer = kestrun::testing::forkChild([feed, trips] {
    std::string keys;
    for (long i = 0; i < trips; ++i) keys += "0\r";
    for (std::size_t at = 0; at < keys.size();) {
      const ssize_t n = write(feed, keys.data() + at, keys.size() - at);
      if (n <= 0) return 1;
      at += static_cast<std::size_t>(n);
    }
    // Held open until the parent ends the run.
    pause();
    return 0;
  });
  run.input = pipeFds[0];
  // The parent's write end: closed only by the writer's end.
  close(pipeFds[1]);
  return run;
}

std::string statusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      const std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
      return line.substr(value);
    }
  }
  return "?";
}

void finishMemoryRun(MemoryRun& run) {
  // Every key read and the program waiting for the next one.
  for (;;) {
    int pending = 0;
    ioctl(run.input, FIONREAD, &pending);
    if (pending == 0 && !kestrun::testing::childEnded(run.writer)) {
      usleep(300000);
      ioctl(run.input, FIONREAD, &pending);
      if (pending == 0) break;
    }
    usleep(50000);
  }
  std::printf(
      "after %6ld trips through the menu: peak memory (VmHWM) %s, resident anonymous "
      "memory (RssAnon) %s, data size (VmData) %s\n",
      run.trips, statusField(run.pid, "VmHWM").c_str(), statusField(run.pid, "RssAnon").c_str(),
      statusField(run.pid, "VmData").c_str());
  // The input ends: the program stops with its report and exit code 0.
  kill(run.writer, SIGTERM);
  kestrun::testing::waitChild(run.writer);
  close(run.input);
  const int status = kestrun::testing::waitChild(run.pid);
  if (status != 0) std::printf("  (the program ended with status %d)\n", status);
  run.dir.reset();
}

std::string record(const std::string& name, const std::string& city) {
  return "\"" + name + "\",\"12 Alder Row\",\"" + city + "\",\"ON\",\"K0K 1A0\"\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH-TO-KESTRUN\n", argv[0]);
    return 2;
  }
  const std::string binary = fs::absolute(argv[1]).string();

  // The two memory runs go first, side by side: each waits through its own title.
  MemoryRun small = startMemoryRun(binary, 1000);
  MemoryRun large = startMemoryRun(binary, 100000);

  const kestrun::testing::TempDirectory directory;
  const fs::path& dir = directory.path();
  writeFile(dir / "RETADD.DAT",
            record("Hollis Varga", "Thamesford") + record("Juno Estabrook", "Wyebridge"));
  writeFile(dir / "MAILADD.DAT",
            record("Calder Minsk", "Port Ardent") + record("Sunniva Roe", "Kilbride"));
  kestrun::testing::PtyPrinter printer;
  const std::string lpt = "KESTRUN_LPT1=" + printer.path();
  // No settings file of the user's.
  PtyProgram program(binary, dir, {lpt, "XDG_CONFIG_HOME=" + (dir / "config").string()});

  // The title (when there is one) and its wait, then the hand-over to the menu.
  const std::string first =
      program.read(std::chrono::milliseconds(1000), "", std::chrono::seconds(5));
  const auto titleDrawn = program.lastByte();
  std::string menu;
  if (first.find("MAIN MENU") == std::string::npos) {
    menu = program.read(std::chrono::milliseconds(300), "ENTER CHOICE", std::chrono::seconds(40));
    std::printf("time from the finished title screen to the drawn menu: %.3f s\n",
                millisecondsBetween(titleDrawn, program.lastByte()) / 1000.0);
  }
  kestrun_bench::chooseAddresses(program, 1, 2);

  // Waiting for a key.
  const unsigned long long cpuBefore = cpuNanoseconds(program.pid());
  const auto waitStart = Clock::now();
  const std::string meanwhile =
      program.read(std::chrono::seconds(10), "", std::chrono::seconds(10));
  const unsigned long long cpuAfter = cpuNanoseconds(program.pid());
  std::printf("CPU time while waiting %.1f s for a key at the menu: %.3f ms (%zu bytes sent)\n",
              millisecondsBetween(waitStart, Clock::now()) / 1000.0,
              static_cast<double>(cpuAfter - cpuBefore) / 1e6, meanwhile.size());

  finishMemoryRun(small);
  finishMemoryRun(large);

  // Printing: from the Enter of choice 5 to the last byte of the menu drawn again.
  std::vector<double> times;
  std::size_t printed = 0;
  unsigned long long writes = 0;
  constexpr int kJobs = 20;
  for (int job = 0; job < kJobs; ++job) {
    program.send("5");
    program.read(std::chrono::milliseconds(100));
    const unsigned long long writesBefore = writeCalls(program.pid());
    const auto enter = Clock::now();
    program.send("\r");
    program.read(std::chrono::milliseconds(300));
    times.push_back(millisecondsBetween(enter, program.lastByte()));
    writes += writeCalls(program.pid()) - writesBefore;
    printed += printer.take().size();
  }
  const double firstTime = times.front();
  std::sort(times.begin(), times.end());
  std::printf(
      "time from Enter on choice 5 to the menu drawn again: first %.2f ms, median %.2f ms, "
      "slowest %.2f ms (%d envelopes, pseudo-terminal printer)\n",
      firstTime, times[times.size() / 2], times.back(), kJobs);
  std::printf(
      "bytes per envelope: %zu; write calls from Enter to the menu (printer and terminal "
      "together): %.1f per envelope\n",
      printed / kJobs, static_cast<double>(writes) / kJobs);

  program.send("6\r");
  program.read(std::chrono::milliseconds(200));
  std::printf("exit code after choice 6: %d\n", program.waitForExit());
  return 0;
}
