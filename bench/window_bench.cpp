// The window's figures, measured on the built program from outside, on a private Xvfb:
//   - key to pixels: from a key event (XTEST) to the window's pixels of the echo changing,
//     at the window's first size (scaled smoothly) and at 2160x1600 (whole factors);
//   - CPU time and wake-ups over 10 s idle at the menu, with the window shown and with it
//     hidden: every time the process slept and was woken (its voluntary context switches),
//     and of those the waits for a timer or an event (ppoll calls, counted with strace when
//     it is there); the others are waits for the display server's answers;
//   - memory at the menu, beside the same program on a terminal (a pseudo-terminal).
//
//   kestrun_window_bench BINARY

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/window_session.h"
#include "support/pty_program.h"

namespace {

using kestrun::testing::WindowOptions;
using kestrun::testing::WindowProgram;
using Clock = std::chrono::steady_clock;

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A field of /proc/PID/status or smaps_rollup, e.g. "VmRSS", as written there.
std::string procField(pid_t pid, const std::string& file, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      std::string value = line.substr(name.size() + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      return value;
    }
  }
  return "?";
}

long kilobytes(pid_t pid, const std::string& file, const std::string& name) {
  return std::atol(procField(pid, file, name).c_str());
}

// CPU time (nanoseconds on a CPU, from the scheduler) and context switches of all the
// threads.
struct Counters {
  long long cpuNanoseconds = 0;
  long switches = 0;  // voluntary: the thread slept, and was woken
  int threads = 0;
};

Counters counters(pid_t pid) {
  Counters c;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    ++c.threads;
    std::ifstream schedstat(task.path() / "schedstat");
    long long onCpu = 0;
    if (schedstat >> onCpu) c.cpuNanoseconds += onCpu;
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
        c.switches += std::atol(line.substr(line.find(':') + 1).c_str());
      }
    }
  }
  return c;
}

// ppoll calls of the process over `seconds`, counted by strace; -1 without strace.
long wakeUps(pid_t pid, int seconds) {
  if (!installed("strace")) return -1;
  const std::string command = "timeout -s INT " + std::to_string(seconds) +
                              " strace -f -qq -c -e trace=ppoll -p " + std::to_string(pid) +
                              " 2>&1";
  const std::string report = WindowProgram::commandOutput(command);
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.find("ppoll") != std::string::npos) {
      std::istringstream words(line);
      std::string percent, seconds_, usecs, calls;
      words >> percent >> seconds_ >> usecs >> calls;
      return std::atol(calls.c_str());
    }
  }
  return 0;
}

void idle(pid_t pid, const char* what) {
  constexpr int kSeconds = 10;
  const Counters before = counters(pid);
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  const Counters after = counters(pid);
  const long polls = wakeUps(pid, kSeconds);
  std::printf("idle at the menu, %s, %d s: CPU %.2f ms, %.1f wake-ups/s, ", what, kSeconds,
              static_cast<double>(after.cpuNanoseconds - before.cpuNanoseconds) / 1e6,
              static_cast<double>(after.switches - before.switches) / kSeconds);
  if (polls >= 0) {
    std::printf("%.1f of them waits for a timer or an event (ppoll), ",
                static_cast<double>(polls) / kSeconds);
  } else {
    std::printf("waits not counted (no strace), ");
  }
  std::printf("%d thread(s)\n", after.threads);
}

// The key-to-pixels latency: each key (alternately 7 and Backspace, so that the echo cell
// changes every time) from its XTEST event to the moment its cell's pixels differ.
void keyToPixels(WindowProgram& program, int width, int height, const char* scaling) {
  program.resize(width, height);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Display* display = XOpenDisplay(program.server().display().c_str());
  if (display == nullptr) return;
  const Window window = std::stoul(program.window());
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  // The glyph rows of the cell after the menu's prompt (row 22, column 40; the cursor rows
  // below are left out, since they blink), in window pixels.
  const int x0 = 351 * width / 720, x1 = 360 * width / 720;
  const int y0 = 336 * height / 400, y1 = 350 * height / 400;
  const auto cell = [&] {
    XImage* image = XGetImage(display, window, x0, y0, static_cast<unsigned>(x1 - x0),
                              static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    std::string bytes;
    if (image != nullptr) {
      bytes.assign(image->data, static_cast<std::size_t>(image->bytes_per_line) * image->height);
      XDestroyImage(image);
    }
    return bytes;
  };
  std::vector<double> micros;
  const KeyCode keys[] = {XKeysymToKeycode(display, XK_7), XKeysymToKeycode(display, XK_BackSpace)};
  for (int i = 0; i < 60; ++i) {
    const std::string before = cell();
    const KeyCode key = keys[i % 2];
    const auto start = Clock::now();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
    bool changed = false;
    while (Clock::now() - start < std::chrono::seconds(2)) {
      if (cell() != before) {
        changed = true;
        break;
      }
    }
    if (changed) {
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  XCloseDisplay(display);
  if (micros.empty()) {
    std::printf("key to pixels at %dx%d: no change seen\n", width, height);
    return;
  }
  std::sort(micros.begin(), micros.end());
  std::printf("key to pixels at %dx%d (%s): median %.0f us, 90%% %.0f us, max %.0f us (%zu keys)\n",
              width, height, scaling, micros[micros.size() / 2], micros[micros.size() * 9 / 10],
              micros.back(), micros.size());
}

void memory(const char* what, pid_t pid) {
  std::printf("memory at the menu, %s: VmRSS %ld kB, RssAnon %ld kB, Pss %ld kB\n", what,
              kilobytes(pid, "status", "VmRSS"), kilobytes(pid, "status", "RssAnon"),
              kilobytes(pid, "smaps_rollup", "Pss"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrun_window_bench BINARY\n");
    return 2;
  }
  for (const char* tool : {"Xvfb", "xdotool", "xwd"}) {
    if (!installed(tool)) {
      std::printf("window figures skipped: %s is not installed\n", tool);
      return 0;
    }
  }
  const std::string binary = std::filesystem::absolute(argv[1]).string();

  // The window on the real clock: the title's 15 s, then the menu.
  WindowOptions options;
  options.fastClock = false;
  options.pictures = false;
  options.binary = binary;
  WindowProgram program(options);
  if (program.window().empty()) {
    std::printf("window figures: no window (%s)\n", program.errors().c_str());
    return 1;
  }
  const auto start = Clock::now();
  kestrun::testing::waitUntil(
      [&] {
        const kestrun::testing::Picture image = program.capture();
        return image.width > 0 && image.at(2, 2) == 0x0000AA;
      },
      std::chrono::seconds(30));
  std::printf("title to menu in the window: %.1f s\n",
              std::chrono::duration<double>(Clock::now() - start).count());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  idle(program.pid(), "window shown");
  program.x("xdotool windowunmap --sync " + program.window());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  idle(program.pid(), "window hidden");
  program.x("xdotool windowmap --sync " + program.window());
  memory("window", program.pid());

  keyToPixels(program, 960, 720, "scaled smoothly");
  keyToPixels(program, 2160, 1600, "whole factors 3x4");

  // The same program on a terminal, on the fast clock (its memory does not depend on it).
  kestrun::testing::TempDirectory folder;
  std::vector<std::string> env = kestrun::testing::fastClockEnvironment();
  kestrun::testing::PtyProgram terminal(binary, folder.path(), env);
  terminal.read(std::chrono::milliseconds(300), "MAIN MENU", std::chrono::seconds(30));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  memory("terminal", terminal.pid());
  return 0;
}
