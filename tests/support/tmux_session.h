#pragma once

// A private tmux server for one test: its own socket in a temporary folder of its own (removed
// with it, so that nothing is left in tmux's default folder), a window of a chosen size
// running a command in another temporary folder, keys sent by name or as text, the pane
// captured with or without its colours, and the pane's exit status. Several test processes
// can run at once, and no terminal of the test's own is needed.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/processes.h"
#include "support/temp_files.h"

namespace kestrun::testing {

// Polls a condition until it holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class TmuxSession {
 public:
  struct Options {
    int columns = 80;
    int rows = 25;
    std::string term = "tmux-256color";
    std::vector<std::string> environment;      // NAME=value for the command
    std::map<std::string, std::string> files;  // written into the folder before the start
  };

  explicit TmuxSession(const std::string& command) : TmuxSession(command, Options{}) {}

  TmuxSession(const std::string& command, Options options) {
    socket_ = (socketDirectory_.path() / "tmux.sock").string();
    for (const auto& [name, bytes] : options.files) {
      std::ofstream(directory_.path() / name, std::ios::binary) << bytes;
    }
    const std::filesystem::path config = directory_.path() / "tmux.conf";
    std::ofstream(config) << "set -g status off\n"
                             "set -g remain-on-exit on\n"
                             "set -g escape-time 0\n"
                             "set -g history-limit 100\n"
                             "set -g default-shell /bin/sh\n"
                             "set -g default-terminal "
                          << options.term << "\n";
    const std::string columns = std::to_string(options.columns);
    const std::string rows = std::to_string(options.rows);
    std::vector<std::string> args{"tmux", "-S", socket_, "-f", config.string(), "new-session"};
    args.insert(args.end(), {"-d", "-x", columns, "-y", rows, "-c", directory_.path().string()});
    // The program speaks UTF-8 unless a test says otherwise, whatever the tests' own locale.
    args.insert(args.end(), {"-e", "LC_ALL=C.UTF-8"});
    for (const std::string& e : options.environment) {
      args.push_back("-e");
      args.push_back(e);
    }
    args.push_back(command);
    const ProcessResult started = runProcess(args);
    if (started.status != 0) throw std::runtime_error("tmux new-session failed");
  }

  ~TmuxSession() { tmux({"kill-server"}); }

  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const std::filesystem::path& directory() const { return directory_.path(); }
  // The arguments that name this test's server to a tmux command.
  std::vector<std::string> serverArguments() const { return {"-S", socket_}; }

  // Keys by tmux name: "Enter", "C-c", "Escape", "F1", "a".
  void sendKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args{"send-keys", "-t", "0"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
  }
  void sendText(const std::string& text) const { tmux({"send-keys", "-t", "0", "-l", "--", text}); }

  // The visible pane, one line per row; with `colours`, with its colour escapes.
  std::string capture(bool colours = false) const {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "0"};
    if (colours) args.push_back("-e");
    return tmux(args).output;
  }

  // The pane captured with further capture-pane flags ("-e", "-N", "-J").
  std::string captureRaw(const std::vector<std::string>& flags) const {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "0"};
    args.insert(args.end(), flags.begin(), flags.end());
    return tmux(args).output;
  }

  // A tmux format of the pane, such as "#{alternate_on}" or "#{cursor_flag}".
  std::string format(const std::string& text) const {
    std::string value = tmux({"display-message", "-p", "-t", "0", text}).output;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
  }

  bool waitForText(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return waitUntil([&] { return capture().find(text) != std::string::npos; }, timeout);
  }

  bool waitForFormat(const std::string& text, const std::string& value,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return waitUntil([&] { return format(text) == value; }, timeout);
  }

  // The exit status of the pane's command once it has ended.
  std::optional<int> exitStatus() const {
    if (format("#{pane_dead}") != "1") return std::nullopt;
    // tmux may mark the pane dead a moment before it has the status, and now and then it
    // leaves the process unreaped for good: the zombie's status is then read from /proc.
    const std::string status = format("#{pane_dead_status}");
    if (!status.empty()) return std::stoi(status);
    return zombieExitStatus(panePid());
  }

  // The exit status of a process that has ended but is not reaped yet (field 52 of its stat).
  static std::optional<int> zombieExitStatus(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t name = stat.rfind(')');
    if (name == std::string::npos) return std::nullopt;
    std::vector<std::string> fields;  // from field 3, the state, on
    std::string field;
    for (std::size_t i = name + 2; i <= stat.size(); ++i) {
      if (i == stat.size() || stat[i] == ' ' || stat[i] == '\n') {
        if (!field.empty()) fields.push_back(field);
        field.clear();
      } else {
        field += stat[i];
      }
    }
    if (fields.size() < 50 || fields[0] != "Z") return std::nullopt;
    const int raw = std::stoi(fields[49]);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }

  bool waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return waitUntil([&] { return exitStatus().has_value(); }, timeout);
  }

  pid_t panePid() const { return static_cast<pid_t>(std::stol(format("#{pane_pid}"))); }

  // The first child of the pane's process (the program under a wrapper shell), or 0.
  pid_t childPid() const {
    const std::string pane = std::to_string(panePid());
    std::ifstream children("/proc/" + pane + "/task/" + pane + "/children");
    long pid = 0;
    children >> pid;
    return static_cast<pid_t>(pid);
  }

  // The cursor as (row, column), both counted from 1.
  std::pair<int, int> cursor() const {
    const std::string at = format("#{cursor_y},#{cursor_x}");
    const std::size_t comma = at.find(',');
    return {std::stoi(at.substr(0, comma)) + 1, std::stoi(at.substr(comma + 1)) + 1};
  }

  // Row `row` (from 1) of the visible pane, without its trailing blanks.
  std::string row(int row) const {
    const std::string text = capture();
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) {
      start = text.find('\n', start);
      if (start == std::string::npos) return "";
      ++start;
    }
    return text.substr(start, text.find('\n', start) - start);
  }

  bool waitForRow(int row, const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return waitUntil([&] { return this->row(row) == text; }, timeout);
  }

  // From now on every byte the pane's program writes is appended to `file` as well.
  void recordOutput(const std::filesystem::path& file) const {
    tmux({"pipe-pane", "-t", "0", "-O", "cat >> '" + file.string() + "'"});
  }

  void resize(int columns, int rows) const {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

 private:
  ProcessResult tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"tmux", "-S", socket_});
    return runProcess(args);
  }

  TempDirectory socketDirectory_;  // removed after the server is killed
  TempDirectory directory_;
  std::string socket_;
};

}  // namespace kestrun::testing
