#include "platform/terminal/terminal_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/posix/linux_clock.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/character_set.h"
#include "platform/terminal/terminal_description.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_signals.h"

namespace kestrun::platform {

namespace {

// The descriptor is a terminal, and that terminal is the one of this process's session.
bool isControllingTerminal(int fd) {
  if (!isatty(fd)) return false;
  const pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0);
}

// Raw input: every key arrives as its bytes, nothing is echoed or turned into a signal.
termios rawModes(termios modes, bool keepSignals) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
  // Bytes reach the terminal as written: a line feed only moves down.
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  if (!keepSignals) modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

class TerminalConsole : public SystemConsole {
 public:
  bool stdinIsConsole() override { return stdinConsole; }
  bool stdoutIsConsole() override { return stdoutConsole; }
  void write(std::string_view text) override {
    // On the terminal the core has drawn the text into the screen; it is written once more
    // on the normal screen when the terminal is given back.
    if (stdoutConsole && keeping) {
      terminal_signals::keepText(text);
    } else {
      writeAll(STDOUT_FILENO, text);
    }
  }

  bool stdinConsole = false;
  bool stdoutConsole = false;
  bool keeping = false;
};

class TerminalSession final : public Session {
 public:
  TerminalSession() : clock_(hooks_) {
    hooks_.beforeWait = [this] {
      if (display_) display_->flush();
    };
    hooks_.onSignal = [this] { serve(); };
  }

  bool startUp() override;
  Display& display() override {
    if (display_) return *display_;
    return noDisplay_;
  }
  // Keys from standard input unless startUp() found the terminal; once handed out, the
  // keyboard is never replaced.
  Keyboard& keyboard() override {
    if (!keyboard_) keyboard_ = std::make_unique<RedirectedKeyboard>(STDIN_FILENO, hooks_);
    return *keyboard_;
  }
  Clock& clock() override { return clock_; }
  SystemConsole& console() override { return console_; }
  void shutdown() override;
  TextCells pictureCells() const override { return TextCells::Ega8x14; }
  const Notes& notes() const override { return notes_; }

 private:
  // Runs whenever a signal woke a wait: a new window size, or the terminal set up again.
  void serve();
  void querySize(int& rows, int& columns) const;
  void closeTerminal() {
    ::close(ttyFd_);
    ttyFd_ = -1;
  }

  int ttyFd_ = -1;
  TerminalDescription description_;
  WaitHooks hooks_;
  LinuxClock clock_;
  NoDisplay noDisplay_;  // with no terminal at all
  std::unique_ptr<TerminalDisplay> display_;
  std::unique_ptr<Keyboard> keyboard_;
  TerminalConsole console_;
  Notes notes_;  // a terminal that cannot show the screens
};

bool TerminalSession::startUp() {
  ttyFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ttyFd_ < 0) {
    // No terminal: keys from standard input, nothing drawn.
    (void)keyboard();
    return true;
  }

  description_ =
      describeTerminal(ttyFd_, std::getenv("TERM"), std::getenv("COLORTERM"), localeCodeset());
  termios saved{};
  if (!description_.usable || tcgetattr(ttyFd_, &saved) != 0) {
    if (!description_.unusable.empty()) notes_.add(description_.unusable);
    closeTerminal();
    return false;
  }
  const bool stdinIsTerminal = isControllingTerminal(STDIN_FILENO);
  // With keys from elsewhere, Ctrl-C and Ctrl-Z on the terminal still interrupt and suspend.
  const termios raw = rawModes(saved, !stdinIsTerminal);
  if (tcsetattr(ttyFd_, TCSADRAIN, &raw) != 0) {
    closeTerminal();
    return false;
  }
  writeAll(ttyFd_, description_.setup);
  terminal_signals::takeTerminal(ttyFd_, saved, raw, description_.setup, description_.restore);

  const int fd = ttyFd_;
  display_ = std::make_unique<TerminalDisplay>(
      description_.capabilities,
      [fd](std::string_view bytes) {
        if (terminal_signals::terminalActive()) writeAll(fd, bytes);
      },
      TerminalSetUp{description_.alternateScreenClears, true}, description_.charset);
  int rows = 0, columns = 0;
  querySize(rows, columns);
  display_->resize(rows, columns, false);
  if (!keyboard_ && stdinIsTerminal) {
    keyboard_ =
        std::make_unique<TerminalKeyboard>(ttyFd_, description_.keys, hooks_, description_.charset);
  }
  (void)keyboard();
  console_.stdinConsole = stdinIsTerminal;
  console_.stdoutConsole = isControllingTerminal(STDOUT_FILENO);
  console_.keeping = true;
  return true;
}

void TerminalSession::shutdown() {
  if (display_) {
    // Whatever the last presentation drew would vanish at once with the alternate screen (or
    // the clear that takes its place): it is not sent.
    display_->discard();
    terminal_signals::giveBackTerminal(description_.restoreFor(
        display_->cursorShown(), display_->cursorShapeSet(), display_->cursorColorSet()));
  } else {
    terminal_signals::giveBackTerminal();
  }
  console_.keeping = false;
  if (ttyFd_ >= 0) closeTerminal();
}

void TerminalSession::querySize(int& rows, int& columns) const {
  winsize size{};
  if (ioctl(ttyFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  } else {
    rows = Screen::kRows;
    columns = Screen::kColumns;
  }
}

void TerminalSession::serve() {
  const bool resized = terminal_signals::takeResized();
  const bool resumed = terminal_signals::takeResumed();
  if (!display_ || (!resized && !resumed)) return;
  int rows = 0, columns = 0;
  querySize(rows, columns);
  display_->resize(rows, columns, !resumed);
  if (resumed) display_->redrawAll();
}

}  // namespace

Session& terminalSession() {
  static TerminalSession session;
  return session;
}

}  // namespace kestrun::platform
