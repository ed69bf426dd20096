// The display figures, measured side by side in one run: the program, an ncurses program of
// our own drawing the same final screens (kestrun_ncurses_peer), and a minimal writer (the
// fewest bytes a search finds with what the terminfo entry declares, minimal_writer.h).
//  - Bytes the terminal receives for each screen, for each TERM: start-up and title, title to
//    menu, an echo, a Backspace, the choose screen, the preview, choice 6. Both programs run
//    on a pseudo-terminal of 80x25; the bytes go through a terminal of the tests' own
//    (tests/support/terminal_emulator.h), which gives the screens: the program's are handed
//    to the peer, the peer's are compared with them.
//  - Exec to the title complete (the last byte of the title screen), and the shared libraries
//    mapped then; the two programs started in turn.
//  - Key to echo (a digit, then Backspace, 1,000 keys at the menu prompt): the median time
//    from the key written to the echo shown, and the CPU time of the 1,000 keys; both
//    programs wait at once and get each key in turn, so that both meet the same load.
// The title waits run on a clock ten times fast (libfaketime) in the byte runs, on the real
// clock in the timed runs.
// Usage: kestrun_display_bench KESTRUN PEER SAMPLE_BOOKS_DIR

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "minimal_writer.h"
#include "platform/terminal/terminal_description.h"
#include "support/pty_program.h"
#include "screens_file.h"
#include "support/processes.h"
#include "support/temp_files.h"
#include "support/terminal_emulator.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kestrun::bench::PeerCell;
using kestrun::bench::PeerScreen;
using kestrun::bench::PeerScript;
using kestrun::platform::ColorDepth;
using kestrun::platform::TermCell;
using kestrun::platform::TerminalCapabilities;
using kestrun::testing::TerminalEmulator;

// Found when the build was configured; empty when libfaketime is not installed.
constexpr const char* kFakeTime = KESTRUN_FAKETIME_LIBRARY;

struct Config {
  std::string name;
  std::string term;
  const char* colorTerm;
};

struct Terminal {
  TerminalCapabilities caps;
  kestrun::platform::TerminalDescription description;
};

Terminal describe(const Config& config) {
  const int devNull = ::open("/dev/null", O_RDWR);
  Terminal t;
  t.description =
      kestrun::platform::describeTerminal(devNull, config.term.c_str(), config.colorTerm);
  ::close(devNull);
  t.caps = t.description.capabilities;
  return t;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

unsigned long long cpuNanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long running = 0;
  in >> running;
  return running;
}

int sharedLibraries(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> libraries;
  for (std::string line; std::getline(in, line);) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) libraries.insert(path);
  }
  return static_cast<int>(libraries.size());
}

// A program on a pseudo-terminal of 80x25, its output fed to an emulated terminal.
class Run {
 public:
  Run(const std::vector<std::string>& argv, const fs::path& dir, const Config& config,
      const TerminalCapabilities& caps, bool fastClock)
      : terminal_(options(caps)),
        started_(Clock::now()),
        program_(argv, childOptions(dir, config, fastClock), SIGKILL) {}

  static kestrun::testing::ChildOptions childOptions(const fs::path& dir, const Config& config,
                                                     bool fastClock) {
    kestrun::testing::ChildOptions child;
    child.directory = dir;
    // No settings file of the user's.
    child.environment = {"TERM=" + config.term, "LC_ALL=C.UTF-8",
                         "XDG_CONFIG_HOME=" + (dir / "config").string()};
    if (config.colorTerm != nullptr)
      child.environment.push_back(std::string("COLORTERM=") + config.colorTerm);
    else child.unset.push_back("COLORTERM");
    child.unset.push_back("KESTRUN_SCREENSHOTS");
    if (fastClock && *kFakeTime != '\0' && fs::exists(kFakeTime)) {
      child.environment.insert(child.environment.end(), {std::string("LD_PRELOAD=") + kFakeTime,
                                                         "FAKETIME=+0 x10", "FAKETIME_NO_CACHE=1"});
    }
    return child;
  }

  static TerminalEmulator::Options options(const TerminalCapabilities& caps) {
    TerminalEmulator::Options o;
    o.autoWrap = caps.autoWrap;
    o.wrapDeferred = caps.wrapDeferred;
    o.backgroundErase = caps.backgroundErase;
    o.depth = caps.depth;
    return o;
  }

  void send(const std::string& keys) {
    program_.send(keys);
    sentAt_ = Clock::now();
  }

  // Reads until `done` holds and nothing more came for `quiet`; the bytes since the last call.
  // False when the time ran out or the program ended first.
  bool until(const std::function<bool(const TerminalEmulator&)>& done, std::string& bytes,
             std::chrono::milliseconds quiet = std::chrono::milliseconds(200),
             std::chrono::milliseconds timeout = std::chrono::seconds(40)) {
    const auto end = Clock::now() + timeout;
    bool doneSeen = done(terminal_);
    if (doneSeen) doneAt_ = lastByte_;
    for (;;) {
      const auto now = Clock::now();
      if (doneSeen && now - lastByte_ >= quiet && now - doneAt_ >= quiet) break;
      if (now >= end) break;
      pollfd ready{program_.master(), POLLIN, 0};
      poll(&ready, 1, 2);
      char buffer[65536];
      const ssize_t n = ::read(program_.master(), buffer, sizeof buffer);
      if (n > 0) {
        lastByte_ = Clock::now();
        const std::string_view got(buffer, static_cast<std::size_t>(n));
        bytes += got;
        terminal_.feed(got);
        // Bytes that come right after the screen is there still belong to its drawing.
        if (doneSeen || done(terminal_)) {
          doneSeen = true;
          doneAt_ = lastByte_;
        }
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        break;
      }
    }
    return doneSeen;
  }

  // Reads everything until the program has ended.
  std::string rest() {
    std::string bytes;
    until([](const TerminalEmulator&) { return false; }, bytes, std::chrono::milliseconds(0),
          std::chrono::seconds(10));
    program_.waitForExit();
    return bytes;
  }

  pid_t pid() const { return program_.pid(); }
  const TerminalEmulator& terminal() const { return terminal_; }
  Clock::time_point started() const { return started_; }
  Clock::time_point sentAt() const { return sentAt_; }
  Clock::time_point doneAt() const { return doneAt_; }

 private:
  TerminalEmulator terminal_;
  Clock::time_point started_;  // just before the program is started
  kestrun::testing::PtyProgram program_;
  Clock::time_point sentAt_, lastByte_, doneAt_;
};

std::string rowText(const TerminalEmulator& t, int row) {
  std::string text;
  for (int c = 1; c <= 80; ++c) {
    const char32_t ch = t.shown(row, c).ch;
    text += ch < 0x80 ? static_cast<char>(ch) : '?';
  }
  return text;
}

bool rowHas(const TerminalEmulator& t, int row, const std::string& text) {
  return rowText(t, row).find(text) != std::string::npos;
}

bool cursorAt(const TerminalEmulator& t, int row, int column) {
  return t.cursorVisible() && t.cursorRow() == row && t.cursorColumn() == column;
}

struct Snapshot {
  std::vector<TermCell> cells = std::vector<TermCell>(2000);
  int cursorRow = 1, cursorColumn = 1;
  bool cursorVisible = false;
};

Snapshot snapshot(const TerminalEmulator& t) {
  Snapshot s;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c)
      s.cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)] = t.shown(r, c);
  }
  s.cursorRow = t.cursorRow();
  s.cursorColumn = t.cursorColumn();
  s.cursorVisible = t.cursorVisible();
  return s;
}

// The steps of a run: keys sent, and what the screen shows when the step is done.
struct Step {
  const char* name;  // null: not reported
  std::string keys;
  std::function<bool(const TerminalEmulator&)> done;
  bool peerScreen;  // the screen after it is one of the peer's script
};

std::vector<Step> steps() {
  auto menu = [](const TerminalEmulator& t) {
    return rowHas(t, 5, "MAIN MENU") && rowHas(t, 22, "ENTER CHOICE (1-6):") && cursorAt(t, 22, 40);
  };
  // clang-format off
  return {
      {"start-up and title", "", [](const TerminalEmulator& t) { return rowHas(t, 23, "wait......."); }, true},
      {"title to menu", "", menu, true},
      {"echo of a digit", "1", [](const TerminalEmulator& t) { return t.shown(22, 40).ch == U'1' && cursorAt(t, 22, 41); }, false},
      {"Backspace in an entry", "\x7f", [](const TerminalEmulator& t) { return t.shown(22, 40).ch == U' ' && cursorAt(t, 22, 40); }, false},
      {nullptr, "1", [](const TerminalEmulator& t) { return t.shown(22, 40).ch == U'1' && cursorAt(t, 22, 41); }, false},
      {"choose screen", "\r", [](const TerminalEmulator& t) { return rowHas(t, 22, "RETURN ADDRESS FOR # ?") && cursorAt(t, 22, 25); }, true},
      {nullptr, "1\r", [](const TerminalEmulator& t) { return rowHas(t, 22, "MAILING ADDRESS FOR # ?") && cursorAt(t, 22, 69); }, true},
      {"choose to menu", "1\r", menu, true},
      {nullptr, "4", [](const TerminalEmulator& t) { return t.shown(22, 40).ch == U'4'; }, false},
      {"preview", "\r", [](const TerminalEmulator& t) { return rowHas(t, 20, "HIT ENTER TO CONTINUE :") && cursorAt(t, 20, 25); }, true},
      {"preview to menu", "\r", menu, true},
      {nullptr, "6", [](const TerminalEmulator& t) { return t.shown(22, 40).ch == U'6'; }, false},
      {"choice 6 (quit)", "\r", nullptr, false},
  };
  // clang-format on
}

struct Measured {
  std::vector<std::size_t> bytes;  // per step
  std::vector<Snapshot> after;     // per step
  bool complete = true;
  std::vector<std::string> unknown;
};

Measured measure(const std::vector<std::string>& argv, const fs::path& dir, const Config& config,
                 const TerminalCapabilities& caps, bool fastClock) {
  Measured m;
  Run run(argv, dir, config, caps, fastClock);
  for (const Step& step : steps()) {
    std::string bytes;
    if (!step.keys.empty()) run.send(step.keys);
    if (step.done) {
      if (!run.until(step.done, bytes)) {
        m.complete = false;
        std::fprintf(stderr, "  %s: %s not reached; the screen shows:\n", argv[0].c_str(),
                     step.name != nullptr ? step.name : step.keys.c_str());
        for (int r = 1; r <= 25; ++r)
          std::fprintf(stderr, "  |%s\n", rowText(run.terminal(), r).c_str());
        break;
      }
    } else {
      bytes = run.rest();
    }
    m.bytes.push_back(bytes.size());
    m.after.push_back(snapshot(run.terminal()));
  }
  m.unknown = run.terminal().unknown();
  return m;
}

// The colour number the ncurses peer is given for a terminal colour of the program.
int peerColour(kestrun::platform::TermColor c, ColorDepth depth) {
  static constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  switch (depth) {
    case ColorDepth::TrueColor:
      return kestrun::platform::nearest256(
          kestrun::platform::Rgb{static_cast<std::uint8_t>(c >> 16),
                                 static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
    case ColorDepth::Palette256:
      return static_cast<int>(c);
    case ColorDepth::Sixteen:
      return (c >= 8 ? 8 : 0) + kAnsiOfPc[c & 7];
  }
  return 7;
}

PeerScreen peerScreen(const Snapshot& s, ColorDepth depth) {
  // A blank has no foreground of its own: it gets the one most text on its background has,
  // as a program drawing the screen in colour pairs would give it.
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> counts;
  for (const TermCell& c : s.cells) {
    if (!c.blank()) ++counts[{c.bg, c.fg}];
  }
  PeerScreen p;
  for (std::size_t i = 0; i < s.cells.size(); ++i) {
    const TermCell& c = s.cells[i];
    kestrun::platform::TermColor fg = c.fg;
    if (c.blank()) {
      int best = -1;
      fg = c.bg;
      for (const auto& [key, n] : counts) {
        if (key.first == c.bg && n > best) best = n, fg = key.second;
      }
    }
    p.cells[i] = PeerCell{
        static_cast<std::uint32_t>(c.ch), static_cast<std::int16_t>(peerColour(fg, depth)),
        static_cast<std::int16_t>(peerColour(c.bg, depth)), static_cast<std::uint8_t>(c.blink)};
  }
  p.cursorRow = s.cursorRow;
  p.cursorColumn = s.cursorColumn;
  p.cursorVisible = s.cursorVisible;
  return p;
}

// How far the peer's screens are the program's: cells whose characters differ, and whether
// the cursors agree.
std::string compareScreens(const Measured& program, const Measured& peer, bool coloursComparable) {
  int differ = 0, colours = 0, cursors = 0;
  const std::size_t n = std::min(program.after.size(), peer.after.size());
  for (std::size_t s = 0; s + 1 < n; ++s) {  // the last is the normal screen after the end
    const Snapshot& a = program.after[s];
    const Snapshot& b = peer.after[s];
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
      if (a.cells[i].ch != b.cells[i].ch) ++differ;
      else if (coloursComparable && !(a.cells[i] == b.cells[i])) ++colours;
    }
    if (a.cursorVisible != b.cursorVisible ||
        (a.cursorVisible && (a.cursorRow != b.cursorRow || a.cursorColumn != b.cursorColumn))) {
      ++cursors;
    }
  }
  std::string result = std::to_string(differ) + " characters";
  if (coloursComparable) result += ", " + std::to_string(colours) + " colours";
  return result + ", " + std::to_string(cursors) + " cursors differ";
}

// The minimal writer over the program's screens, step by step.
std::vector<long> minimal(const Terminal& t, const Measured& program) {
  std::vector<long> figures;
  const TerminalCapabilities& caps = t.caps;
  kestrun::bench::MinimalState state;
  // Before the title: the alternate screen blank in the terminal's colours (none: not known).
  const bool alternate = !t.description.restore.empty() && t.description.alternateScreenClears;
  Snapshot shown;
  for (TermCell& c : shown.cells) {
    c = alternate ? TermCell{U' ', 0, kestrun::platform::kTerminalDefault, false} : TermCell{};
  }
  bool cursorShown = false, shaped = false;
  const auto all = steps();
  for (std::size_t s = 0; s < program.after.size() && s < all.size(); ++s) {
    long bytes = 0;
    const Snapshot& after = program.after[s];
    if (s == 0) {
      // Entering the alternate screen with the keypad keys on and the cursor hidden.
      const std::string& setup = t.description.setup;
      bytes += static_cast<long>(setup.size());
      if (setup.find("\x1b[>4;1m") != std::string::npos) bytes -= 7;  // the program's key reports
    }
    if (!all[s].done) {
      // The end: the cursor shape and the keypad as found, the normal screen back.
      std::string restore = t.description.restore;
      for (const char* part : {"\x1b[0m", "\x1b[>4m"}) {
        if (const std::size_t at = restore.find(part); at != std::string::npos && alternate) {
          restore.erase(at, std::strlen(part));
        }
      }
      if (cursorShown) {
        const std::string& show = caps.showCursor;
        if (const std::size_t at = restore.find(show); at != std::string::npos && alternate) {
          restore.erase(at, show.size());
        }
      }
      figures.push_back(static_cast<long>(restore.size()));
      break;
    }
    bytes +=
        kestrun::bench::minimalFrameBytes(caps, 25, 80, shown.cells, after.cells, after.cursorRow,
                                          after.cursorColumn, after.cursorVisible, state);
    if (after.cursorVisible && !cursorShown) {
      bytes += static_cast<long>(caps.showCursor.size());
      if (!shaped) bytes += static_cast<long>(caps.underlineCursor.size());
      // ... and its colour, where the terminal sets one: "rgb:rr/gg/bb" (the screens' cursors
      // are all light grey).
      if (!shaped && !caps.cursorColorStart.empty()) {
        bytes += static_cast<long>(caps.cursorColorStart.size() + 12 + caps.cursorColorEnd.size());
      }
      shaped = true;
    } else if (!after.cursorVisible && cursorShown) {
      bytes += static_cast<long>(caps.hideCursor.size());
    }
    cursorShown = after.cursorVisible;
    shown = after;
    figures.push_back(bytes);
  }
  return figures;
}

// Exec to the title complete: the time of the last byte of the title, median of `runs`.
struct StartFigures {
  double median = 0;
  int libraries = 0;
};

// The two programs started in turn, `runs` times each, so that both meet the same load.
std::pair<StartFigures, StartFigures> startUp(const std::vector<std::string>& program,
                                              const std::vector<std::string>& peer,
                                              const fs::path& dir, const Config& config,
                                              const TerminalCapabilities& caps, int runs) {
  std::array<std::vector<double>, 2> times;
  std::array<StartFigures, 2> f;
  for (int i = 0; i < runs; ++i) {
    for (std::size_t p = 0; p < 2; ++p) {
      Run run(p == 0 ? program : peer, dir, config, caps, false);
      std::string bytes;
      if (!run.until([](const TerminalEmulator& t) { return rowHas(t, 23, "wait......."); }, bytes,
                     std::chrono::milliseconds(30), std::chrono::seconds(10))) {
        continue;
      }
      times[p].push_back(ms(run.doneAt() - run.started()));
      if (i == 0) f[p].libraries = sharedLibraries(run.pid());
    }
  }
  for (std::size_t p = 0; p < 2; ++p) {
    std::sort(times[p].begin(), times[p].end());
    if (!times[p].empty()) f[p].median = times[p][times[p].size() / 2];
  }
  return {f[0], f[1]};
}

// Key to echo at the menu prompt, and the CPU time of the keys.
struct KeyFigures {
  double medianMicroseconds = 0;
  double cpuMillisecondsPer1000 = 0;
  int keys = 0;
};

// Both programs at the menu prompt at once, and the keys sent to one and then the other, so
// that both meet the same load of the machine.
std::pair<KeyFigures, KeyFigures> keys(const std::vector<std::string>& program,
                                       const std::vector<std::string>& peer, const fs::path& dir,
                                       const Config& config, const TerminalCapabilities& caps,
                                       int count) {
  std::array<KeyFigures, 2> figures;
  Run first(program, dir, config, caps, false);
  Run second(peer, dir, config, caps, false);
  std::array<Run*, 2> runs{&first, &second};
  std::string bytes;
  for (Run* run : runs) {
    if (!run->until(
            [](const TerminalEmulator& t) {
              return rowHas(t, 22, "ENTER CHOICE (1-6):") && cursorAt(t, 22, 40);
            },
            bytes, std::chrono::milliseconds(300), std::chrono::seconds(40))) {
      return {};
    }
  }
  std::array<std::vector<double>, 2> latencies;
  std::array<unsigned long long, 2> before{cpuNanoseconds(first.pid()),
                                           cpuNanoseconds(second.pid())};
  for (int i = 0; i < count; ++i) {
    const bool digit = i % 2 == 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      runs[r]->send(digit ? "1" : "\x7f");
      const bool shown = runs[r]->until(
          [digit](const TerminalEmulator& t) {
            return digit ? t.shown(22, 40).ch == U'1' && cursorAt(t, 22, 41)
                         : t.shown(22, 40).ch == U' ' && cursorAt(t, 22, 40);
          },
          bytes, std::chrono::milliseconds(0), std::chrono::seconds(5));
      if (!shown) break;
      latencies[r].push_back(
          std::chrono::duration<double, std::micro>(runs[r]->doneAt() - runs[r]->sentAt()).count());
    }
  }
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const unsigned long long after = cpuNanoseconds(runs[r]->pid());
    KeyFigures& f = figures[r];
    f.keys = static_cast<int>(latencies[r].size());
    std::sort(latencies[r].begin(), latencies[r].end());
    if (!latencies[r].empty()) f.medianMicroseconds = latencies[r][latencies[r].size() / 2];
    if (f.keys > 0) {
      f.cpuMillisecondsPer1000 = static_cast<double>(after - before[r]) / 1e6 * 1000.0 / f.keys;
    }
  }
  return {figures[0], figures[1]};
}

std::string peerShape(const TerminalCapabilities& caps) { return caps.underlineCursor; }

std::string peerShapeReset(const Terminal& t) {
  // What the program's own restore puts back for the shape.
  const std::string& reset = t.description.restoreParts.cursorShape;
  return reset.empty() ? t.caps.showCursor : reset;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s KESTRUN PEER SAMPLE_BOOKS_DIR\n", argv[0]);
    return 2;
  }
  const std::string kestrun = fs::absolute(argv[1]).string();
  const std::string peer = fs::absolute(argv[2]).string();
  kestrun::testing::TempDirectory dir;
  for (const char* book : {"RETADD.DAT", "MAILADD.DAT"}) {
    fs::copy_file(fs::path(argv[3]) / book, dir.path() / book);
  }

  const std::vector<Config> configs{
      {"tmux-256color, COLORTERM=truecolor", "tmux-256color", "truecolor"},
      {"tmux-256color", "tmux-256color", nullptr},
      {"xterm-256color", "xterm-256color", nullptr},
      {"linux", "linux", nullptr},
  };

  std::printf(
      "Bytes the terminal receives, 80x25 pseudo-terminal (KESTRUN | ncurses peer | minimal writer "
      "| KESTRUN / minimal)\n");
  for (const Config& config : configs) {
    const Terminal t = describe(config);
    const Measured program = measure({kestrun}, dir.path(), config, t.caps, true);
    if (!program.complete) {
      std::printf("%s: the program's run did not complete\n", config.name.c_str());
      continue;
    }
    PeerScript script;
    const auto all = steps();
    for (std::size_t s = 0; s < program.after.size(); ++s) {
      if (all[s].peerScreen) script.screens.push_back(peerScreen(program.after[s], t.caps.depth));
    }
    const TermCell echoed = program.after[2].cells[21 * 80 + 39];
    script.echo = PeerCell{'1', static_cast<std::int16_t>(peerColour(echoed.fg, t.caps.depth)),
                           static_cast<std::int16_t>(peerColour(echoed.bg, t.caps.depth)), 0};
    const fs::path scriptFile =
        dir.path() / ("peer-" + config.term + (config.colorTerm ? "-24" : "") + ".screens");
    kestrun::bench::writeScript(scriptFile.string(), script);
    const Measured ncurses =
        measure({peer, scriptFile.string(), "1500", peerShape(t.caps), peerShapeReset(t)},
                dir.path(), config, t.caps, false);
    const std::vector<long> least = minimal(t, program);

    std::printf("\n%s\n", config.name.c_str());
    std::printf("  %-24s %9s %9s %9s %7s\n", "screen", "KESTRUN", "ncurses", "minimal", "K/min");
    for (std::size_t s = 0; s < program.bytes.size(); ++s) {
      if (all[s].name == nullptr) continue;
      const long k = static_cast<long>(program.bytes[s]);
      const long n = s < ncurses.bytes.size() ? static_cast<long>(ncurses.bytes[s]) : -1;
      const long m = s < least.size() ? least[s] : -1;
      std::printf("  %-24s %7ld B %7ld B %7ld B %7.2f\n", all[s].name, k, n, m,
                  m > 0 ? static_cast<double>(k) / static_cast<double>(m) : 0.0);
    }
    std::printf("  the peer's screens against the program's: %s\n",
                compareScreens(program, ncurses, t.caps.depth == ColorDepth::Palette256).c_str());
    if (!program.unknown.empty())
      std::printf("  (sequences the test terminal did not know, program: %zu)\n",
                  program.unknown.size());
    if (!ncurses.unknown.empty())
      std::printf("  (sequences the test terminal did not know, peer: %s ...)\n",
                  ncurses.unknown.front().c_str());
  }

  std::printf("\nStart-up (median of 15 runs each, in turn, real clock; KESTRUN | ncurses peer)\n");
  for (const Config& config : configs) {
    const Terminal t = describe(config);
    const fs::path scriptFile =
        dir.path() / ("peer-" + config.term + (config.colorTerm ? "-24" : "") + ".screens");
    const auto [k, n] =
        startUp({kestrun}, {peer, scriptFile.string(), "60000"}, dir.path(), config, t.caps, 15);
    std::printf("  %-36s exec to title complete %6.2f ms | %6.2f ms   shared libraries %d | %d\n",
                config.name.c_str(), k.median, n.median, k.libraries, n.libraries);
  }

  const Config& keyConfig = configs[2];
  const Terminal t = describe(keyConfig);
  const fs::path scriptFile = dir.path() / ("peer-" + keyConfig.term + ".screens");
  std::printf(
      "\nKeys at the menu prompt, %s, real clock, a key to each in turn (waits through the 15 s "
      "title; KESTRUN | ncurses peer)\n",
      keyConfig.name.c_str());
  const auto [k, n] =
      keys({kestrun}, {peer, scriptFile.string(), "100", peerShape(t.caps), peerShapeReset(t)},
           dir.path(), keyConfig, t.caps, 1000);
  std::printf("  key to echo, median of %d | %d keys: %7.1f us | %7.1f us\n", k.keys, n.keys,
              k.medianMicroseconds, n.medianMicroseconds);
  std::printf("  CPU per 1,000 keys:                %7.2f ms | %7.2f ms\n",
              k.cpuMillisecondsPer1000, n.cpuMillisecondsPer1000);
  return 0;
}
