#pragma once

// A client of a test's tmux server on a pseudo-terminal of its own: tmux draws the pane into
// it as into any terminal (one without bce, so that it writes every cell), and the tests'
// terminal reads the drawing back. Unlike capture-pane, this shows every cell, the ones
// erased in a colour included.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/terminal_emulator.h"

namespace kestrun::testing {

class TmuxClient {
 public:
  // `server`: the arguments naming the server; `depth`: how the colours are compared (24-bit
  // ones reach the client as such).
  TmuxClient(const std::vector<std::string>& server, int columns, int rows,
             platform::ColorDepth depth)
      : terminal_(options(columns, rows, depth)) {
    std::vector<std::string> args{"tmux"};
    args.insert(args.end(), server.begin(), server.end());
    for (const char* a : {"-T", "RGB", "attach-session", "-r", "-t", "0"}) args.push_back(a);
    ChildOptions options;
    options.environment = {"TERM=tmux-256color", "LC_ALL=C.UTF-8"};
    options.pseudoTerminal = std::make_pair(columns, rows);
    const Child child = startChild(args, options);
    pid_ = child.pid;
    master_ = child.terminal;
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~TmuxClient() {
    kill(pid_, SIGTERM);
    waitChild(pid_);
    close(master_);
  }
  TmuxClient(const TmuxClient&) = delete;
  TmuxClient& operator=(const TmuxClient&) = delete;

  // What tmux has drawn, once nothing more came for `quiet`.
  const TerminalEmulator& screen(std::chrono::milliseconds quiet = std::chrono::milliseconds(60)) {
    auto last = std::chrono::steady_clock::now();
    const auto end = last + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() - last < quiet &&
           std::chrono::steady_clock::now() < end) {
      pollfd ready{master_, POLLIN, 0};
      poll(&ready, 1, 10);
      char buffer[65536];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        terminal_.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        last = std::chrono::steady_clock::now();
      }
    }
    return terminal_;
  }

 private:
  static TerminalEmulator::Options options(int columns, int rows, platform::ColorDepth depth) {
    TerminalEmulator::Options o;
    o.columns = columns;
    o.rows = rows;
    o.backgroundErase = false;
    o.depth = depth;
    return o;
  }

  TerminalEmulator terminal_;
  pid_t pid_ = -1;
  int master_ = -1;
};

}  // namespace kestrun::testing
