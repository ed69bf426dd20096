// Figures for the graphics pieces: the title wait on the real monotonic clock (wall time
// and CPU time per run), the terminal cells of a whole graphics screen, the terminal
// display's time for the title screen, and PNG pictures.
//
//   build/kestrun_graphics_bench [title-wait runs, default 3]

#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/hand_over_timer.h"
#include "console/fill_box.h"
#include "platform/memory/memory_platform.h"
#include "platform/picture/png_screenshot.h"
#include "platform/picture/shown_cell.h"
#include "platform/terminal/terminal_display.h"

namespace {

using namespace kestrun;

// Reads and sleeps on CLOCK_MONOTONIC, which setting the system's date does not move, so the
// deadlines passed to sleepUntil and the readings of nowNanoseconds share one time line.
class Monotonic : public platform::Clock {
 public:
  std::uint64_t nowNanoseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened to 64 bits before the multiplication; 3 s and 5 ns give
    // 3,000,000,005.
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
  }
  // The deadline is absolute, so a sleep cut short by a signal starts again with the same ts and
  // does not lengthen the wait. A deadline already past returns at once.
  void sleepUntil(std::uint64_t ns) override {
    // Quotient and remainder keep tv_nsec below one second, as the call requires: 2,500,000,000 ns
    // becomes 2 s and 500,000,000 ns.
    timespec ts{static_cast<time_t>(ns / 1'000'000'000u), static_cast<long>(ns % 1'000'000'000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
  }
};

// User and system time of the whole process since it began, so a caller takes the difference of
// two readings.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // An argument that is not a number gives 0: the title waits are skipped and the other figures
  // still run.
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  Monotonic clock;
  for (int run = 1; run <= runs; ++run) {
    HandOverTimer timer;
    const std::uint64_t start = clock.nowNanoseconds();
    const double cpuStart = cpuSeconds();
    // Taken from the same reading as the wall time, so both count from one instant.
    const std::uint64_t setAt = tickAt(start);
    timer.turnOn();
    timer.setInterval(15);
    waitForHandOver(clock, timer, setAt);
    const double wall = static_cast<double>(clock.nowNanoseconds() - start) / 1e9;
    std::printf("title wait run %d: %.4f s wall, %.2f ms CPU\n", run, wall,
                (cpuSeconds() - cpuStart) * 1e3);
  }

  // The graphics screen drawn here, in memory, is the input of the cell, display and graphics PNG
  // figures below.
  platform::MemoryPlatform machine;
  Console console(machine.display(), machine.keyboard());
  console.setMode(platform::ScreenMode::Graphics);
  console.setColors(1, 7);
  fillBox(console, 0, 0, 600, 250, 8);
  fillBox(console, 590, 10, 520, 60, 1);

  const int rounds = 200;
  const auto t0 = std::chrono::steady_clock::now();
  // Summed and printed so that the compiler cannot drop the calls being timed; wrapping round is
  // harmless in an unsigned.
  unsigned sink = 0;
  for (int i = 0; i < rounds; ++i) {
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        sink += platform::shownCell(console.screen(), row, column).ch;
      }
    }
  }
  const double cellsUs =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
      rounds;
  std::printf("terminal cells of the preview screen: %.0f us per screen (checksum %u)\n", cellsUs,
              sink);

  // The whole screen presented to a terminal display of each depth: cells mapped, bytes found.
  platform::ScreenChanges all;
  all.touchAll();
  for (const auto depth : {platform::ColorDepth::TrueColor, platform::ColorDepth::Palette256}) {
    platform::TerminalCapabilities caps;
    caps.depth = depth;
    // Set by hand, so the figures do not depend on the terminal the bench is run from.
    caps.autoWrap = caps.wrapDeferred = caps.wrapKnown = caps.backgroundErase = true;
    caps.eraseCharacters = caps.repeatCharacter = caps.eraseLine = caps.relativeMoves = true;
    caps.columnAddress = caps.rowAddress = caps.backspace = caps.lineFeed = caps.carriageReturn =
        true;
    std::size_t bytes = 0;
    const auto e0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
      // A new display each round, so no round gains from what an earlier one has drawn; its
      // construction is part of the time. The bytes are only counted, not written anywhere.
      platform::TerminalDisplay display(caps, [&bytes](std::string_view b) { bytes += b.size(); },
                                        {true, true});
      display.present(console.screen(), all);
      display.flush();
    }
    std::printf(
        "the preview screen presented in full to a %s terminal: %.0f us, %zu bytes\n",
        depth == platform::ColorDepth::TrueColor ? "24-bit" : "256-colour",
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - e0).count() /
            rounds,
        bytes / rounds);
  }

  // The process id keeps runs at the same time out of each other's directory.
  const std::string dir = "/tmp/kestrun-bench-" + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  for (const char* which : {"graphics", "text"}) {
    platform::Screen screen = console.screen();  // a copy, for the text screen's sake
    // Only the copy is replaced, by a default-constructed screen.
    if (std::string(which) == "text") screen = platform::Screen{};
    const std::string path = dir + "/" + which + ".png";
    const auto p0 = std::chrono::steady_clock::now();
    const bool ok = platform::writeScreenPng(screen, path);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count();
    // Zeroed first, so a picture that was never created is reported with 0 bytes.
    struct stat info {};
    ::stat(path.c_str(), &info);
    std::printf("PNG of a %s screen: %s, %.1f ms, %lld bytes\n", which, ok ? "written" : "FAILED",
                ms, static_cast<long long>(info.st_size));
    ::unlink(path.c_str());
  }
  ::rmdir(dir.c_str());
  return 0;
}
