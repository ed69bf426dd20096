#pragma once

// Child processes of the tests and benchmarks, started one way: fork and exec with the
// child's folder, environment, standard streams, session or pseudo-terminal set as asked; a
// function run in a child of its own; waiting for either; and a run that collects a program's
// standard output.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrun::testing {

struct ChildOptions {
  std::filesystem::path directory;       // where the child starts; empty: the test's folder
  std::vector<std::string> environment;  // NAME=value, set for the child
  std::vector<std::string> unset;        // names removed from the child's environment
  // Descriptors for the child's standard input, output and error; -1 keeps the test's own.
  int input = -1;
  int output = -1;
  int error = -1;
  // Further descriptors for the child, as (descriptor here, its number in the child); with
  // closeOthers, every other descriptor above 2 is closed in the child.
  std::vector<std::pair<int, int>> descriptors;
  bool closeOthers = false;
  bool newSession = false;    // no controlling terminal
  bool diesWithTest = false;  // killed when the test process ends
  // A pseudo-terminal of this size (columns, rows) as the child's controlling terminal and
  // standard streams; its master is handed back.
  std::optional<std::pair<int, int>> pseudoTerminal;
  std::function<void()> beforeExec;  // runs in the child last (resource limits and the like)
};

struct Child {
  pid_t pid = -1;
  int terminal = -1;  // the pseudo-terminal's master, when the child has one
};

// Starts `args` (searched on PATH when the first has no slash). A child whose set-up fails
// ends with status 126, one whose program cannot be run with 127.
inline Child startChild(const std::vector<std::string>& args, const ChildOptions& options = {}) {
  Child child;
  if (options.pseudoTerminal) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.pseudoTerminal->first);
    size.ws_row = static_cast<unsigned short>(options.pseudoTerminal->second);
    child.pid = forkpty(&child.terminal, nullptr, nullptr, &size);
  } else {
    child.pid = fork();
  }
  if (child.pid < 0) throw std::runtime_error("fork");
  if (child.pid > 0) return child;

  if (options.diesWithTest) prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (options.newSession && !options.pseudoTerminal && setsid() < 0) _exit(126);
  if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
  const int streams[3] = {options.input, options.output, options.error};
  for (int fd = 0; fd < 3; ++fd) {
    if (streams[fd] >= 0 && dup2(streams[fd], fd) < 0) _exit(126);
  }
  for (const auto& [here, there] : options.descriptors) {
    if (dup2(here, there) < 0) _exit(126);
  }
  if (options.closeOthers) {
    for (int fd = 3; fd < 1024; ++fd) {
      bool kept = false;
      for (const auto& [here, there] : options.descriptors) kept = kept || there == fd;
      if (!kept) close(fd);
    }
  }
  unsetenv("TMUX");
  for (const std::string& name : options.unset) unsetenv(name.c_str());
  for (const std::string& e : options.environment) {
    const std::size_t equals = e.find('=');
    if (equals != std::string::npos) setenv(e.substr(0, equals).c_str(), e.c_str() + equals + 1, 1);
  }
  if (options.beforeExec) options.beforeExec();
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Runs `body` in a child process of its own; its result is the child's exit status.
inline pid_t forkChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) _exit(body());
  return pid;
}

// Waits for a child: its exit status, or 128 + the signal that ended it; with `usage`, the
// resources it used as well.
inline int waitChild(pid_t pid, rusage* usage = nullptr) {
  int status = 0;
  while (wait4(pid, &status, 0, usage) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit status of a child that has already ended, without waiting; nullopt while it runs.
inline std::optional<int> childEnded(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What a run of a program left: its exit status, standard output and standard error.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `args` with `options` to its end, its standard output and error coming through pipes
// (so that a limit on file sizes set in the child leaves them alone).
inline Outcome runCollecting(const std::vector<std::string>& args, ChildOptions options) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  options.output = out[1];
  options.error = err[1];
  const Child child = startChild(args, options);
  close(out[1]);
  close(err[1]);
  Outcome outcome;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&outcome.out, &outcome.err};
  for (int open = 2; open > 0;) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  outcome.status = waitChild(child.pid);
  return outcome;
}

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string output;
};

// Runs a program (no shell) to its end and collects its standard output.
inline ProcessResult runProcess(const std::vector<std::string>& args,
                                const std::vector<std::string>& environment = {}) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  ChildOptions options;
  options.output = pipeFds[1];
  options.environment = environment;
  const Child child = startChild(args, options);
  close(pipeFds[1]);
  ProcessResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  result.status = waitChild(child.pid);
  return result;
}

}  // namespace kestrun::testing
