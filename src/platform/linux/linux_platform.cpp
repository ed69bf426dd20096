#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/linux_clock.h"
#include "platform/linux/module_loader.h"
#include "platform/linux/pictures_module.h"
#include "platform/linux/screenshot_display.h"
#include "platform/linux/terminal_description.h"
#include "platform/linux/terminal_display.h"
#include "platform/linux/terminal_keyboard.h"
#include "platform/linux/terminal_signals.h"
#include "platform/linux/window_module.h"

namespace kestrun::platform {

using terminal_signals::writeAll;

namespace {

// With no terminal at all the screen model is kept by the core and nothing is drawn.
class NoDisplay : public Display {
 public:
  void present(const Screen&, const ScreenChanges&) override {}
  void beep() override {}
};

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

}  // namespace

class LinuxSystemConsole : public SystemConsole {
 public:
  bool stdinIsConsole() override { return stdinConsole; }
  bool stdoutIsConsole() override { return stdoutConsole; }
  void write(std::string_view text) override {
    // In a window the core has drawn the text on the window's screen; standard output has
    // it as well unless it is a terminal.
    if (window) {
      if (!isatty(STDOUT_FILENO)) writeAll(STDOUT_FILENO, text);
      return;
    }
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
  bool window = false;
};

struct LinuxPlatform::Impl {
  explicit Impl(WindowSession* windowSession) : window(windowSession), clock(hooks) {
    hooks.beforeWait = [this] {
      if (terminalDisplay) terminalDisplay->flush();
    };
    hooks.onSignal = [this] { serve(); };
    const char* folder = std::getenv("KESTRUN_SCREENSHOTS");
    if (folder && *folder) {
      // The PNG writer is a module of its own, loaded only for runs that take pictures.
      std::string error;
      auto* pictures =
          moduleInterface<PicturesModule>("pictures", "kestrun_pictures_module", error);
      if (pictures == nullptr) {
        const std::string message = "kestrun: no screenshots: " + error + "\n";
        writeAll(STDERR_FILENO, message);
      }
      // The window shows the text screen in 9x16 cells; its pictures show it the same way.
      const TextCells cells = window != nullptr ? TextCells::Vga9x16 : TextCells::Ega8x14;
      screenshots = std::make_unique<ScreenshotDisplay>(
          noDisplay, folder, [pictures, cells](const Screen& screen, const std::string& path) {
            return pictures != nullptr && pictures->writeScreenPng(screen, path, cells);
          });
    }
  }

  void serve();
  void querySize(int& rows, int& columns) const;
  // The keyboard of the source the keys come from: the terminal, or standard input.
  void makeKeyboard(bool fromTerminal, std::vector<KeySequence> terminalKeys = {});

  WindowSession* window;  // a run in a window: its display, keyboard and clock
  int ttyFd = -1;
  TerminalDescription description;
  bool started = false;
  bool shutDown = false;
  WaitHooks hooks;
  NoDisplay noDisplay;
  std::unique_ptr<TerminalDisplay> terminalDisplay;
  std::unique_ptr<Keyboard> keyboard;
  LinuxClock clock;
  LinuxSystemConsole console;
  std::unique_ptr<ScreenshotDisplay> screenshots;  // with KESTRUN_SCREENSHOTS set
};

void LinuxPlatform::Impl::makeKeyboard(bool fromTerminal, std::vector<KeySequence> terminalKeys) {
  if (fromTerminal) {
    keyboard = std::make_unique<TerminalKeyboard>(ttyFd, std::move(terminalKeys), hooks);
  } else {
    keyboard = std::make_unique<RedirectedKeyboard>(STDIN_FILENO, hooks);
  }
}

void LinuxPlatform::Impl::querySize(int& rows, int& columns) const {
  winsize size{};
  if (ioctl(ttyFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  } else {
    rows = Screen::kRows;
    columns = Screen::kColumns;
  }
}

// Runs whenever a signal woke a wait: a new window size, or the terminal set up again.
void LinuxPlatform::Impl::serve() {
  const bool resized = terminal_signals::takeResized();
  const bool resumed = terminal_signals::takeResumed();
  if (!terminalDisplay || (!resized && !resumed)) return;
  int rows = 0, columns = 0;
  querySize(rows, columns);
  terminalDisplay->resize(rows, columns, !resumed);
  if (resumed) terminalDisplay->redrawAll();
}

LinuxPlatform::LinuxPlatform(WindowSession* window) : impl_(std::make_unique<Impl>(window)) {}

LinuxPlatform::~LinuxPlatform() { shutdown(); }

Display& LinuxPlatform::display() {
  if (impl_->screenshots) return *impl_->screenshots;
  if (impl_->window) return impl_->window->display();
  if (impl_->terminalDisplay) return *impl_->terminalDisplay;
  return impl_->noDisplay;
}

Keyboard& LinuxPlatform::keyboard() {
  if (impl_->window) return impl_->window->keyboard();
  if (!impl_->keyboard) impl_->makeKeyboard(false);
  return *impl_->keyboard;
}

Clock& LinuxPlatform::clock() {
  if (impl_->window) return impl_->window->clock();
  return impl_->clock;
}
SystemConsole& LinuxPlatform::systemConsole() { return impl_->console; }

bool LinuxPlatform::startUp() {
  Impl& p = *impl_;
  if (p.started) return true;
  if (p.shutDown) return false;
  p.started = true;
  terminal_signals::install();

  if (p.window) {
    // The window is the console: its keyboard is standard input, its screen standard output.
    if (p.screenshots) p.screenshots->showOn(p.window->display());
    p.console.window = true;
    p.console.stdinConsole = true;
    p.console.stdoutConsole = true;
    return true;
  }

  p.ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.ttyFd < 0) {
    // No terminal: keys from standard input, nothing drawn.
    p.makeKeyboard(false);
    return true;
  }

  p.description = describeTerminal(p.ttyFd, std::getenv("TERM"), std::getenv("COLORTERM"));
  TerminalDescription& description = p.description;
  termios saved{};
  if (!description.usable || tcgetattr(p.ttyFd, &saved) != 0) {
    ::close(p.ttyFd);
    p.ttyFd = -1;
    return false;
  }
  const bool stdinIsTerminal = isControllingTerminal(STDIN_FILENO);
  // With keys from elsewhere, Ctrl-C and Ctrl-Z on the terminal still interrupt and suspend.
  const termios raw = rawModes(saved, !stdinIsTerminal);
  if (tcsetattr(p.ttyFd, TCSADRAIN, &raw) != 0) {
    ::close(p.ttyFd);
    p.ttyFd = -1;
    return false;
  }
  writeAll(p.ttyFd, description.setup);
  terminal_signals::takeTerminal(p.ttyFd, saved, raw, description.setup, description.restore);

  const int fd = p.ttyFd;
  p.terminalDisplay = std::make_unique<TerminalDisplay>(
      description.capabilities,
      [fd](std::string_view bytes) {
        if (terminal_signals::terminalActive()) writeAll(fd, bytes);
      },
      TerminalSetUp{description.alternateScreenClears, true});
  if (p.screenshots) p.screenshots->showOn(*p.terminalDisplay);
  int rows = 0, columns = 0;
  p.querySize(rows, columns);
  p.terminalDisplay->resize(rows, columns, false);
  p.makeKeyboard(stdinIsTerminal, description.keys);
  p.console.stdinConsole = stdinIsTerminal;
  p.console.stdoutConsole = isControllingTerminal(STDOUT_FILENO);
  p.console.keeping = true;
  return true;
}

void LinuxPlatform::shutdown() {
  Impl& p = *impl_;
  if (p.shutDown) return;
  p.shutDown = true;
  // What the error report cannot say: a part of the program or a font that is not installed,
  // an envelope that the printer aborted after it was sent. Also after a run of a command,
  // which prints without starting the screens.
  const auto tellNotes = [this] {
    for (const std::string& note : printer_.notes()) {
      writeAll(STDERR_FILENO, "kestrun: LPT1: " + note + "\n");
    }
  };
  if (!p.started) return tellNotes();
  if (p.terminalDisplay) {
    // Whatever the last presentation drew would vanish at once with the alternate screen (or
    // the clear that takes its place): it is not sent.
    p.terminalDisplay->discard();
    terminal_signals::giveBackTerminal(p.description.restoreFor(
        p.terminalDisplay->cursorShown(), p.terminalDisplay->cursorShapeSet()));
  } else {
    terminal_signals::giveBackTerminal();
  }
  p.console.keeping = false;
  if (p.window) p.window->close();
  terminal_signals::uninstall();
  if (p.ttyFd >= 0) {
    ::close(p.ttyFd);
    p.ttyFd = -1;
  }
  tellNotes();
}

}  // namespace kestrun::platform
