#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/posix/write_all.h"

namespace kestrun::platform::terminal_signals {

namespace {

// Everything a handler touches is here, in fixed storage written before the handlers can
// need it.
constexpr std::size_t kSequenceSize = 512;
constexpr std::size_t kKeptSize = 8192;

int wakePipe[2] = {-1, -1};
int ttyFd = -1;
termios savedModes{};
termios rawModes{};
char setupSequence[kSequenceSize];
std::size_t setupLength = 0;
char restoreSequence[kSequenceSize];
std::size_t restoreLength = 0;
char keptText[kKeptSize];
std::atomic<std::size_t> keptLength{0};
std::atomic<bool> keptWritten{false};

enum State : int { kNone, kTaken, kGivenBack, kSuspended };
std::atomic<int> state{kNone};

// SIGCONTs seen: a stop that did not raise this did not happen.
std::atomic<unsigned> continues{0};

volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t interrupted = 0;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSEGV,
                                  SIGABRT, SIGBUS,  SIGFPE,  SIGILL,    SIGSYS,  SIGTRAP};
constexpr int kSignalLimit = 65;
struct sigaction previous[kSignalLimit];
bool installed[kSignalLimit];
bool anyInstalled = false;

void wake() {
  const int saved = errno;
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &byte, 1);
  }
  errno = saved;
}

bool inForeground() { return ttyFd >= 0 && tcgetpgrp(ttyFd) == getpgrp(); }

// Async-signal-safe: the terminal as it was found.
void restoreModes() {
  writeAll(ttyFd, std::string_view(restoreSequence, restoreLength));
  tcsetattr(ttyFd, TCSADRAIN, &savedModes);
}

void writeKeptOnce() {
  if (keptWritten.exchange(true)) return;
  writeAll(STDOUT_FILENO, std::string_view(keptText, keptLength.load()));
}

void onEnd(int signal) {
  const int expected = kTaken;
  int current = state.load();
  if (current == expected || current == kSuspended) {
    state.store(kGivenBack);
    if (current == kTaken) restoreModes();
    writeKeptOnce();
  }
  // The action found at start (the default, or a sanitizer's report) takes over.
  sigaction(signal, &previous[signal], nullptr);
  raise(signal);
}

// Async-signal-safe: the terminal set up for the program again, to be drawn anew.
void setUpAgain() {
  tcsetattr(ttyFd, TCSADRAIN, &rawModes);
  writeAll(ttyFd, std::string_view(setupSequence, setupLength));
  state.store(kTaken);
  resumed = 1;
}

// The kernel discards a stop of an orphaned process group: one with no member whose parent
// is in the same session but outside the group, as when the program is the terminal's own
// process (`xterm -e`, a tmux pane). When this process leads its group, the group is this
// process and what it starts, so it is orphaned exactly when the parent is in another
// session. Called from the handler: getpgrp, getpid and getppid are async-signal-safe, and
// getsid, which POSIX does not list, is a bare system call on Linux.
bool stopWillBeDiscarded() {
  if (getpgrp() != getpid()) return false;  // not known from here; see onSuspend
  const pid_t parent = getppid();
  return parent == 0 || getsid(parent) != getsid(0);
}

void onSuspend(int) {
  const int savedErrno = errno;
  // Nothing would stop: the terminal stays as it is.
  if (stopWillBeDiscarded()) {
    errno = savedErrno;
    return;
  }
  if (state.load() == kTaken) {
    state.store(kSuspended);
    restoreModes();
  }
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  const unsigned continuesBefore = continues.load();
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT, whose handler runs before raise returns
  sigprocmask(SIG_BLOCK, &unblock, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (continues.load() == continuesBefore && state.load() == kSuspended && inForeground()) {
    // The kernel discarded the stop after all: the terminal is taken back at once.
    setUpAgain();
    wake();
  }
  errno = savedErrno;
}

void onResume(int) {
  const int savedErrno = errno;
  continues.fetch_add(1);
  const int current = state.load();
  if ((current == kSuspended || current == kTaken) && inForeground()) setUpAgain();
  wake();
  errno = savedErrno;
}

void onFlag(int signal) {
  if (signal == SIGWINCH) resized = 1;
  if (signal == SIGINT) interrupted = 1;
  wake();
}

void installOne(int signal, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(signal, nullptr, &old) != 0) return;
  if (old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO)) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  if (sigaction(signal, &action, &previous[signal]) == 0) installed[signal] = true;
}

void copySequence(char* target, std::size_t& length, std::string_view text) {
  length = std::min(text.size(), kSequenceSize);
  std::memcpy(target, text.data(), length);
}

}  // namespace

void install() {
  if (anyInstalled) return;
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    wakePipe[0] = wakePipe[1] = -1;
  }
  // A crash on an exhausted stack still needs a stack for its handler, unless one is set.
  static char alternateStack[64 * 1024];
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
  }
  for (int signal : kEndingSignals) installOne(signal, onEnd, SA_ONSTACK | SA_NODEFER);
  installOne(SIGWINCH, onFlag, SA_RESTART);
  installOne(SIGINT, onFlag, SA_RESTART);
  installOne(SIGTSTP, onSuspend, SA_RESTART);
  installOne(SIGCONT, onResume, SA_RESTART);
  anyInstalled = true;
}

void uninstall() {
  for (int signal = 1; signal < kSignalLimit; ++signal) {
    if (installed[signal]) sigaction(signal, &previous[signal], nullptr);
    installed[signal] = false;
  }
  anyInstalled = false;
}

int wakeFd() { return wakePipe[0]; }

void drainWake() {
  char buffer[64];
  while (wakePipe[0] >= 0 && ::read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

void takeTerminal(int fd, const termios& saved, const termios& raw, std::string_view setup,
                  std::string_view restore) {
  ttyFd = fd;
  savedModes = saved;
  rawModes = raw;
  copySequence(setupSequence, setupLength, setup);
  copySequence(restoreSequence, restoreLength, restore);
  keptLength.store(0);
  keptWritten.store(false);
  state.store(kTaken);
}

void giveBackTerminal() {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const int current = state.load();
  if (current == kTaken || current == kSuspended) {
    state.store(kGivenBack);
    if (current == kTaken) restoreModes();
    writeKeptOnce();
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void giveBackTerminal(std::string_view restore) {
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  if (state.load() == kTaken) copySequence(restoreSequence, restoreLength, restore);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  giveBackTerminal();
}

bool terminalActive() { return state.load() == kTaken; }

void keepText(std::string_view text) {
  // Only appended to, and the length published after the bytes: a handler reading it at any
  // moment sees whole bytes.
  const std::size_t length = keptLength.load();
  const std::size_t room = kKeptSize - length;
  const std::size_t n = std::min(room, text.size());
  std::memcpy(keptText + length, text.data(), n);
  keptLength.store(length + n);
}

bool takeResized() {
  if (!resized) return false;
  resized = 0;
  return true;
}

bool takeResumed() {
  if (!resumed) return false;
  resumed = 0;
  return true;
}

bool takeInterrupt() {
  if (!interrupted) return false;
  interrupted = 0;
  return true;
}

void clearInterrupt() { interrupted = 0; }

}  // namespace kestrun::platform::terminal_signals
