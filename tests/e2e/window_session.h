#pragma once

// The built program in a window on a private X server: Xvfb on a free display number,
// the program started with --window in a folder of its own (its screenshots saved there),
// real key events sent with xdotool (XTEST), the window captured with xwd, and the capture
// compared pixel by pixel with the program's own picture (a PNG file) of the same screen.
// Everything is torn down with the session: the program, the server, the folder.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "kestrun_session.h"
#include "support/png_picture.h"
#include "support/processes.h"
#include "support/temp_files.h"

namespace kestrun::testing {

// Starts a program in a session of its own (no controlling terminal: the window is the
// program's console) with the given environment additions, folder and standard streams (files,
// or /dev/null when empty), and `keepFd` as its descriptor 3; its process id.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::filesystem::path& folder, const std::string& out,
                   const std::string& err, int keepFd = -1) {
  const auto openOutput = [](const std::string& path) {
    return path.empty() ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
                        : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  };
  ChildOptions options;
  options.input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  options.output = openOutput(out);
  options.error = openOutput(err);
  if (options.input < 0 || options.output < 0 || options.error < 0) {
    throw std::runtime_error("cannot open the standard streams of " + argv.front());
  }
  if (keepFd >= 0) options.descriptors = {{keepFd, 3}};
  options.closeOthers = true;
  options.newSession = true;
  options.directory = folder;
  options.environment = env;
  const pid_t pid = startChild(argv, options).pid;
  for (int fd : {options.input, options.output, options.error}) ::close(fd);
  return pid;
}

// Xvfb on a display number of its own choosing (-displayfd), with a screen large enough for
// the pictures' whole-number scaling.
class XServer {
 public:
  explicit XServer(int width = 2400, int height = 1800) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                  std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                  // Clients reach it through its abstract socket: nothing is made in /tmp.
                  "-nolisten", "unix", "-noreset"},
                 {}, {}, "", "", fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
  }
  ~XServer() { stop(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitChild(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct WindowOptions {
  std::map<std::string, std::string> files;  // book files, written first
  std::vector<std::string> environment;      // NAME=value for the program
  bool fastClock = true;                     // the title's 15 s pass ten times as fast
  bool pictures = true;                      // the program saves its screens (KESTRUN_SCREENSHOTS)
  std::string binary = KESTRUN_BINARY;       // the program to run
};

class WindowProgram {
 public:
  explicit WindowProgram(WindowOptions options = {}) {
    for (const auto& [name, bytes] : options.files) writeFile(folder_.path() / name, bytes);
    std::filesystem::create_directory(shots());
    // A beep goes to no sound server unless the test chooses an audio driver itself: the
    // sound server's client would leave its folders in /tmp and in the home folder.
    std::vector<std::string> env{"SDL_AUDIODRIVER=dummy"};
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    env.push_back("DISPLAY=" + server_.display());
    if (options.pictures) env.push_back("KESTRUN_SCREENSHOTS=" + shots().string());
    // Under the sanitizers: what the session bus library keeps is not the program's leak.
    env.push_back(std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                  KESTRUN_SOURCE_DIR + "/tests/sanitizer/lsan.supp");
    if (options.fastClock) {
      for (const std::string& e : fastClockEnvironment()) env.push_back(e);
    }
    pid_ = spawn({options.binary, "--window"}, env, folder_.path(), folder_ / "stdout",
                 folder_ / "stderr");
  }
  ~WindowProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitChild(pid_);
    }
  }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  const std::filesystem::path& folder() const { return folder_.path(); }
  std::filesystem::path shots() const { return folder_.path() / "shots"; }
  pid_t pid() const { return pid_; }
  XServer& server() { return server_; }

  // A command run against the private server; its standard output.
  std::string x(const std::string& command) const {
    return commandOutput("DISPLAY=" + server_.display() + " " + command + " 2>/dev/null");
  }

  // The program's window, once it is there.
  std::string window(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    if (!window_.empty()) return window_;
    waitUntil(
        [&] {
          const std::string found = x("xdotool search --name '^KESTRUN$'");
          window_ = found.substr(0, found.find('\n'));
          return !window_.empty();
        },
        timeout);
    if (!window_.empty()) x("xdotool windowfocus --sync " + window_);
    return window_;
  }

  // Real key events (XTEST) to the focused window, by X key names, e.g. "ctrl+Pause".
  void keys(const std::string& names) { x("xdotool key --delay 30 " + names); }
  void type(const std::string& text) { x("xdotool type --delay 30 '" + text + "'"); }
  // At the top left, so that all of the window is on the screen and in its captures.
  void resize(int width, int height) {
    x("xdotool windowmove --sync " + window() + " 0 0 windowsize --sync " + window() + " " +
      std::to_string(width) + " " + std::to_string(height));
  }

  // The window's pixels as the server has them.
  Picture capture() {
    const std::string path = (folder_.path() / "window.xwd").string();
    x("xwd -silent -id " + window() + " -out " + path);
    Picture image = readXwd(path);
    std::filesystem::remove(path);
    return image;
  }

  // The program's own picture number n (1, 2, ...), once it is written.
  std::optional<Picture> picture(int n,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", n);
    const std::filesystem::path path = shots() / name;
    if (!waitUntil([&] { return std::filesystem::exists(path); }, timeout)) return std::nullopt;
    return readPicture(path);
  }
  int pictureCount() const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shots())) {
      if (entry.path().extension() == ".png") ++n;
    }
    return n;
  }

  // Waits until the window shows `picture` scaled by whole factors and centred, pixel for
  // pixel; the differences of the last capture otherwise, described. The blinking cursor
  // shows half of the time, so the wait ends only after the timeout and at least 16 captures
  // (a loaded machine may take a second per capture; 60 s at most all told).
  std::string waitForPicture(const Picture& picture, int factorX, int factorY,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto start = std::chrono::steady_clock::now();
    std::string last = "no capture";
    for (int captures = 1;; ++captures) {
      last = differences(capture(), picture, factorX, factorY);
      if (last.empty()) return last;
      const auto spent = std::chrono::steady_clock::now() - start;
      if (spent >= std::chrono::seconds(60) || (spent >= timeout && captures >= 16)) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Closes the window as a window manager's close button does: WM_DELETE_WINDOW.
  void closeWindow() {
    Display* display = XOpenDisplay(server_.display().c_str());
    if (display == nullptr) return;
    const Window id = std::stoul(window());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, id, False, NoEventMask, &event);
    XCloseDisplay(display);
  }

  // The wait status once the program has ended.
  std::optional<int> waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::optional<int> status;
    waitUntil(
        [&] {
          int s = 0;
          if (waitpid(pid_, &s, WNOHANG) == pid_) status = s;
          return status.has_value();
        },
        timeout);
    if (status) pid_ = -1;
    return status;
  }

  std::string output() const { return readFile(folder_.path() / "stdout"); }
  std::string errors() const { return readFile(folder_.path() / "stderr"); }

  // Where the pixels of the window differ from the picture at whole factors; empty when
  // they do not.
  static std::string differences(const Picture& window, const Picture& picture, int a, int b) {
    if (window.width < picture.width * a || window.height < picture.height * b) {
      return "window " + std::to_string(window.width) + "x" + std::to_string(window.height) +
             " too small";
    }
    const int left = (window.width - picture.width * a) / 2;
    const int top = (window.height - picture.height * b) / 2;
    long count = 0;
    std::string first;
    for (int y = 0; y < window.height; ++y) {
      for (int x = 0; x < window.width; ++x) {
        const int px = x - left, py = y - top;
        const bool inside = px >= 0 && py >= 0 && px < picture.width * a && py < picture.height * b;
        const std::uint32_t expected = inside ? picture.at(px / a, py / b) : 0;
        const std::uint32_t got = window.at(x, y);
        if (got == expected) continue;
        if (count++ == 0) {
          char text[160];
          std::snprintf(text, sizeof text,
                        "first at window %d,%d (picture %d,%d): %06X, expected %06X", x, y, px / a,
                        py / b, static_cast<unsigned>(got), static_cast<unsigned>(expected));
          first = text;
        }
      }
    }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ, " + first;
  }

  static std::string commandOutput(const std::string& command) {
    return runProcess({"/bin/sh", "-c", command}).output;
  }

  // An xwd dump (XWD version 7, 24-bit ZPixmap in 32-bit pixels) as RGB.
  static Picture readXwd(const std::string& path) {
    const std::string data = readFile(path);
    Picture image;
    if (data.size() < 100) return image;
    const auto field = [&](int index) {
      const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + index * 4;
      return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    };
    const std::uint32_t headerSize = field(0), width = field(4), height = field(5);
    const std::uint32_t byteOrder = field(7), bitsPerPixel = field(11);
    const std::uint32_t bytesPerLine = field(12), colours = field(19);
    const std::uint32_t masks[3] = {field(14), field(15), field(16)};
    if (field(1) != 7 || field(2) != 2 || bitsPerPixel != 32) return image;
    const std::size_t start = headerSize + static_cast<std::size_t>(colours) * 12;
    if (data.size() < start + static_cast<std::size_t>(bytesPerLine) * height) return image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    const auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
      int shift = 0;
      while (mask != 0 && !(mask & 1)) {
        mask >>= 1;
        ++shift;
      }
      return static_cast<std::uint8_t>((pixel >> shift) & mask);
    };
    for (std::uint32_t y = 0; y < height; ++y) {
      const auto* row =
          reinterpret_cast<const unsigned char*>(data.data()) + start + y * bytesPerLine;
      for (std::uint32_t x = 0; x < width; ++x) {
        const unsigned char* p = row + x * 4;
        const std::uint32_t pixel =
            byteOrder == 0
                ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24)
                : (static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
        for (const std::uint32_t mask : masks) image.rgb.push_back(channel(pixel, mask));
      }
    }
    return image;
  }

 private:
  TempDirectory folder_;
  XServer server_;
  pid_t pid_ = -1;
  std::string window_;
};

}  // namespace kestrun::testing
