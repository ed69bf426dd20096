#pragma once

// The built program in a tmux pane: how it is started (optionally on a clock that runs ten
// times fast, so that the title's wait passes quickly), waiting for the main menu, and the
// pane's cells with their colours.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace kestrun::testing {

// Found when the build was configured; empty when libfaketime is not installed.
inline constexpr const char* kFakeTimeLibrary = KESTRUN_FAKETIME_LIBRARY;

// NAME=value settings that run the program on a clock ten times fast (libfaketime fakes
// CLOCK_MONOTONIC, ppoll and clock_nanosleep alike). The sanitizer runtime must then accept
// not being the first library loaded.
inline std::vector<std::string> fastClockEnvironment() {
  if (*kFakeTimeLibrary == '\0' || !std::filesystem::exists(kFakeTimeLibrary)) return {};
  std::string asan = "ASAN_OPTIONS=";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0') {
    asan += old;
    asan += ':';
  }
  asan += "verify_asan_link_order=0";
  return {std::string("LD_PRELOAD=") + kFakeTimeLibrary, "FAKETIME=+0 x10", "FAKETIME_NO_CACHE=1",
          asan};
}

// The same settings as shell assignments to put before a command, for that command alone.
inline std::string fastClockPrefix() {
  std::string prefix;
  for (const std::string& e : fastClockEnvironment()) {
    const std::size_t equals = e.find('=');
    prefix += e.substr(0, equals + 1) + "'" + e.substr(equals + 1) + "' ";
  }
  return prefix;
}

// A pattern of the error report as a run without a terminal writes it on standard output.
inline std::string reportPattern(const std::string& message) {
  return "\r\n" + message + " in module KESTRUN1 at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

// How the built program is started in `dir` by the tests: in a session of its own (no
// terminal, unless the test gives it a pseudo-terminal), with no settings file of the user's
// (`dir`/.config is its configuration folder, unless `environment` names another), and with
// `environment` (NAME=value) besides.
inline ChildOptions programOptions(const std::filesystem::path& dir,
                                   const std::vector<std::string>& environment = {}) {
  ChildOptions options;
  options.directory = dir;
  options.environment.push_back("XDG_CONFIG_HOME=" + (dir / ".config").string());
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  options.newSession = true;
  return options;
}

// The built program with `arguments`, started by `options` (programOptions()) to its end; its
// exit status, and its standard output and error through pipes (so that a limit on file sizes
// leaves them alone).
inline Outcome runProgram(const std::vector<std::string>& arguments, ChildOptions options) {
  std::vector<std::string> argv{KESTRUN_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runCollecting(argv, std::move(options));
}

// The same in `dir` with `environment` besides: a command beside the program, say.
inline Outcome runProgram(const std::filesystem::path& dir,
                          const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment = {}) {
  return runProgram(arguments, programOptions(dir, environment));
}

// Runs the program (with `arguments`) in `dir` with `input` as its standard input, without a
// terminal, on the fast clock; `beforeExec` runs in the child just before the program (a
// resource limit, say), and `environment` (NAME=value) is set for it.
inline Outcome runWithoutTerminal(const std::filesystem::path& dir, const std::string& input,
                                  const std::function<void()>& beforeExec = {},
                                  const std::vector<std::string>& environment = {},
                                  const std::vector<std::string>& arguments = {}) {
  const std::filesystem::path keys = dir / ".keys";
  std::ofstream(keys, std::ios::binary) << input;
  const int in = ::open(keys.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return {};
  std::vector<std::string> settings = fastClockEnvironment();
  settings.insert(settings.end(), environment.begin(), environment.end());
  ChildOptions options = programOptions(dir, settings);
  options.input = in;
  options.beforeExec = beforeExec;
  const Outcome outcome = runProgram(arguments, std::move(options));
  ::close(in);
  std::filesystem::remove(keys);
  return outcome;
}

struct ProgramOptions {
  std::map<std::string, std::string> files;  // book files and the like, written first
  std::vector<std::string> environment;      // NAME=value for the program
  bool fastClock = true;                     // false where the program's timing matters
  std::string shellBefore;                   // shell commands run before the program
  int columns = 80;
  int rows = 25;
  std::string binary = KESTRUN_BINARY;  // the program to run
  std::string term = "tmux-256color";   // the pane's TERM
  bool trueColor = true;                // COLORTERM=truecolor
};

// The program in a pane of its own with truecolour, in a folder holding `files`; the pane's
// shell notes the exit status in "rc" and the pane stays open afterwards, showing the
// normal screen as the program left it.
class ProgramSession : public TmuxSession {
 public:
  explicit ProgramSession(ProgramOptions options = {})
      : TmuxSession(command(options), sessionOptions(options)) {}

  // The title screen, when there is one, hands over within 15 s (1.5 s on the fast clock);
  // the sanitizer build starts slower still.
  bool waitForMenu(std::chrono::milliseconds timeout = std::chrono::seconds(40)) const {
    return waitForText("MAIN MENU", timeout) &&
           waitUntil(
               [&] {
                 return format("#{cursor_flag}") == "1" &&
                        row(22) == std::string(19, ' ') + "ENTER CHOICE (1-6):";
               },
               timeout);
  }

  std::optional<int> programExitCode() const {
    const std::filesystem::path rc = directory() / "rc";
    if (!std::filesystem::exists(rc)) return std::nullopt;
    std::ifstream in(rc);
    int code = -1;
    if (!(in >> code)) return std::nullopt;
    return code;
  }

  bool waitForProgramEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return waitUntil([&] { return programExitCode().has_value(); }, timeout);
  }

 private:
  // The exit status and the terminal's modes (stty.after) are noted in files, so that the
  // normal screen shows only what the program left on it.
  static std::string command(const ProgramOptions& options) {
    // Settings for the program alone, not for the shell around it.
    std::string prefix = options.fastClock ? fastClockPrefix() : "";
    // No settings file of the user's, unless the test gives a folder of its own.
    const bool ownConfig = std::any_of(
        options.environment.begin(), options.environment.end(),
        [](const std::string& e) { return e.starts_with("XDG_CONFIG_HOME="); });
    if (!ownConfig) prefix += "XDG_CONFIG_HOME=\"$PWD/.config\" ";
    return options.shellBefore + prefix + "\"" + options.binary +
           "\"; echo $? > rc.tmp; stty -g > stty.after; mv rc.tmp rc; exec sleep 600";
  }
  static Options sessionOptions(const ProgramOptions& options) {
    Options session;
    session.columns = options.columns;
    session.rows = options.rows;
    session.files = options.files;
    session.environment = options.environment;
    session.term = options.term;
    session.environment.push_back(options.trueColor ? "COLORTERM=truecolor" : "COLORTERM=");
    return session;
  }
};

// One cell of the pane: its character (UTF-8) and its colours as tmux reports them,
// "#RRGGBB" for a 24-bit colour, "default", or the palette index for the others.
struct Cell {
  std::string glyph;
  std::string foreground = "default";
  std::string background = "default";
  bool blink = false;
};

// The grid of `capture-pane -p -e -N`: rows of cells, the colours carried from escape to escape.
inline std::vector<std::vector<Cell>> parseCells(const std::string& captured) {
  std::vector<std::vector<Cell>> rows(1);
  Cell pen;
  for (std::size_t i = 0; i < captured.size();) {
    const unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x1b && i + 1 < captured.size() && captured[i + 1] == '[') {
      const std::size_t end = captured.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
      if (end == std::string::npos) break;
      if (captured[end] == 'm') {
        std::vector<int> params;
        std::string number;
        for (std::size_t j = i + 2; j <= end; ++j) {
          if (captured[j] == ';' || captured[j] == ':' || j == end) {
            params.push_back(number.empty() ? 0 : std::stoi(number));
            number.clear();
          } else {
            number += captured[j];
          }
        }
        for (std::size_t p = 0; p < params.size(); ++p) {
          const int v = params[p];
          const auto colour = [&](std::string& into) {
            if (p + 1 < params.size() && params[p + 1] == 2 && p + 4 < params.size()) {
              char hex[8];
              std::snprintf(hex, sizeof hex, "#%02X%02X%02X", params[p + 2], params[p + 3],
                            params[p + 4]);
              into = hex;
              p += 4;
            } else if (p + 1 < params.size() && params[p + 1] == 5 && p + 2 < params.size()) {
              into = std::to_string(params[p + 2]);
              p += 2;
            }
          };
          if (v == 0) {
            pen = Cell{};
          } else if (v == 5) {
            pen.blink = true;
          } else if (v == 25) {
            pen.blink = false;
          } else if (v >= 30 && v <= 37) {
            pen.foreground = std::to_string(v - 30);
          } else if (v >= 90 && v <= 97) {
            pen.foreground = std::to_string(v - 90 + 8);
          } else if (v >= 40 && v <= 47) {
            pen.background = std::to_string(v - 40);
          } else if (v >= 100 && v <= 107) {
            pen.background = std::to_string(v - 100 + 8);
          } else if (v == 38) {
            colour(pen.foreground);
          } else if (v == 48) {
            colour(pen.background);
          } else if (v == 39) {
            pen.foreground = "default";
          } else if (v == 49) {
            pen.background = "default";
          }
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t length = 1;
    if (c >= 0xf0) {
      length = 4;
    } else if (c >= 0xe0) {
      length = 3;
    } else if (c >= 0xc0) {
      length = 2;
    }
    Cell cell = pen;
    cell.glyph = captured.substr(i, length);
    rows.back().push_back(cell);
    i += length;
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

inline std::vector<std::vector<Cell>> captureCells(const TmuxSession& tmux) {
  // -N keeps the trailing blanks, so that every cell of a row is there.
  return parseCells(tmux.captureRaw({"-e", "-N"}));
}

}  // namespace kestrun::testing
