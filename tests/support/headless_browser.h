#pragma once

// Debian's Chromium, headless, driven over its DevTools protocol through a pipe of its own
// (--remote-debugging-pipe: JSON messages ended by a NUL byte, commands on its descriptor 3,
// answers and events on its descriptor 4), with a profile in a folder of its own that goes
// with the browser. One page (a tab) is attached; its console messages and uncaught
// exceptions are kept, so that a failing test can show them. As root the browser needs
// --no-sandbox, and gets it then only.
//
// The site is served by a private `python3 -m http.server` on a free loopback port (Python
// comes with emscripten).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/png_picture.h"
#include "support/processes.h"
#include "support/temp_files.h"
#include "support/tmux_session.h"

namespace kestrun::testing {

using Json = nlohmann::json;

inline std::string decodeBase64(std::string_view text) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t value = kDigits.find(c);
    if (value == std::string_view::npos) continue;  // padding, line breaks
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// A static web server for one folder, on a free loopback port.
class SiteServer {
 public:
  explicit SiteServer(const std::filesystem::path& site) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ChildOptions options;
    options.output = fds[1];
    options.error = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    options.diesWithTest = true;
    options.environment = {"PYTHONUNBUFFERED=1"};
    pid_ = startChild({"python3", "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                       site.string(), "0"},
                      options)
               .pid;
    ::close(fds[1]);
    ::close(options.error);
    // "Serving HTTP on 127.0.0.1 port 43567 (http://127.0.0.1:43567/) ..."
    std::string line;
    for (char c; line.find('\n') == std::string::npos && ::read(fds[0], &c, 1) == 1;) line += c;
    ::close(fds[0]);
    const std::size_t at = line.find("port ");
    if (at == std::string::npos) throw std::runtime_error("the web server did not start");
    port_ = std::stoi(line.substr(at + 5));
  }
  ~SiteServer() {
    kill(pid_, SIGTERM);
    waitChild(pid_);
  }
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class HeadlessBrowser {
 public:
  // `width` x `height` CSS pixels at `scale` device pixels each.
  explicit HeadlessBrowser(int width = 1280, int height = 800, double scale = 1.0) {
    int commands[2], answers[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    // Out of the way of descriptors 3 and 4, which the child's ends become.
    for (int* fd : {&commands[0], &commands[1], &answers[0], &answers[1]}) {
      const int moved = fcntl(*fd, F_DUPFD_CLOEXEC, 10);
      ::close(*fd);
      *fd = moved;
    }
    std::vector<std::string> argv{
        "chromium", "--headless", "--remote-debugging-pipe", "--disable-gpu", "--disable-quic",
        "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--disable-extensions",
        "--disable-background-timer-throttling", "--mute-audio",
        "--user-data-dir=" + profile_.path().string(), "about:blank"};
    if (geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
    ChildOptions options;
    options.descriptors = {{commands[0], 3}, {answers[1], 4}};
    options.closeOthers = true;
    options.diesWithTest = true;
    options.input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    options.output = ::open((profile_.path() / "browser.log").c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    options.error = options.output;
    // The browser's own D-Bus and keyring lookups find nothing here; they are not wanted.
    options.environment = {"DBUS_SESSION_BUS_ADDRESS=disabled:", "HOME=" + profile_.path().string()};
    pid_ = startChild(argv, options).pid;
    for (int fd : {commands[0], answers[1], options.input, options.output}) ::close(fd);
    toBrowser_ = commands[1];
    fromBrowser_ = answers[0];

    const Json target = command("Target.createTarget", {{"url", "about:blank"}});
    const Json attached = command("Target.attachToTarget",
                                  {{"targetId", target["targetId"]}, {"flatten", true}});
    session_ = attached["sessionId"];
    for (const char* domain : {"Page.enable", "Runtime.enable"}) call(domain);
    setViewport(width, height, scale);
  }
  ~HeadlessBrowser() {
    ::close(toBrowser_);
    ::close(fromBrowser_);
    kill(pid_, SIGKILL);
    waitChild(pid_);
  }
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  const std::filesystem::path& profile() const { return profile_.path(); }
  pid_t pid() const { return pid_; }

  // A command to the browser; its result. Throws with the browser's error message.
  Json command(const std::string& method, const Json& params = Json::object(),
               const std::string& session = "") {
    const int id = ++lastId_;
    Json message{{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    const std::string text = message.dump() + '\0';
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::write(toBrowser_, text.data() + sent, text.size() - sent);
      if (n <= 0) throw std::runtime_error("the browser has gone: " + log());
      sent += static_cast<std::size_t>(n);
    }
    for (;;) {
      Json answer = receive(std::chrono::seconds(60));
      if (answer.is_null()) throw std::runtime_error(method + ": no answer from the browser");
      if (answer.contains("id") && answer["id"] == id) {
        if (answer.contains("error")) {
          throw std::runtime_error(method + ": " + answer["error"].dump());
        }
        return answer["result"];
      }
      keep(std::move(answer));
    }
  }
  // A command to the page.
  Json call(const std::string& method, const Json& params = Json::object()) {
    return command(method, params, session_);
  }

  void setViewport(int width, int height, double scale) {
    call("Emulation.setDeviceMetricsOverride", {{"width", width},
                                                {"height", height},
                                                {"deviceScaleFactor", scale},
                                                {"mobile", false}});
  }

  // Scripts run in every document before its own (a faster clock, say).
  void beforeEveryDocument(const std::string& source) {
    call("Page.addScriptToEvaluateOnNewDocument", {{"source", source}});
  }

  // Loads a page and waits for its load event.
  void navigate(const std::string& url) {
    events_.clear();
    call("Page.navigate", {{"url", url}});
    if (!waitForEvent("Page.loadEventFired", std::chrono::seconds(30))) {
      throw std::runtime_error("the page did not load: " + url);
    }
  }
  void reload() {
    events_.clear();
    call("Page.reload");
    if (!waitForEvent("Page.loadEventFired", std::chrono::seconds(30))) {
      throw std::runtime_error("the page did not load again");
    }
  }

  // The value of a script in the page (a promise is awaited). Throws with the exception.
  Json evaluate(const std::string& expression) {
    const Json result = call("Runtime.evaluate", {{"expression", expression},
                                                  {"awaitPromise", true},
                                                  {"returnByValue", true}});
    if (result.contains("exceptionDetails")) {
      throw std::runtime_error("in the page: " + result["exceptionDetails"].dump());
    }
    return result["result"].value("value", Json());
  }

  // Waits until a script's value is true.
  bool waitFor(const std::string& expression,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return waitUntil([&] { return evaluate(expression) == true; }, timeout);
  }

  // Events of the page that came while waiting for answers, oldest first.
  bool waitForEvent(const std::string& method, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if ((*it)["method"] == method) {
          events_.erase(it);
          return true;
        }
      }
      const auto left = end - std::chrono::steady_clock::now();
      if (left <= std::chrono::milliseconds(0)) return false;
      Json event = receive(std::chrono::duration_cast<std::chrono::milliseconds>(left));
      if (!event.is_null()) keep(std::move(event));
    }
  }

  // A key as a keyboard gives it: its DOM key and code, Windows' key code, the text it types
  // and the modifiers (Alt 1, Ctrl 2, Meta 4, Shift 8).
  void key(const std::string& key, const std::string& code, int keyCode,
           const std::string& text = "", int modifiers = 0) {
    Json down{{"type", text.empty() ? "rawKeyDown" : "keyDown"},
              {"key", key},
              {"code", code},
              {"windowsVirtualKeyCode", keyCode},
              {"modifiers", modifiers}};
    if (!text.empty()) down["text"] = text;
    call("Input.dispatchKeyEvent", down);
    call("Input.dispatchKeyEvent", {{"type", "keyUp"},
                                    {"key", key},
                                    {"code", code},
                                    {"windowsVirtualKeyCode", keyCode},
                                    {"modifiers", modifiers}});
  }
  // Plain text of letters, digits, blanks and the punctuation of a US keyboard, typed key by
  // key; "\r" is Enter.
  void type(const std::string& text) {
    for (const char c : text) {
      if (c == '\r') {
        key("Enter", "Enter", 13, "\r");
        continue;
      }
      const bool upper = c >= 'A' && c <= 'Z';
      std::string code;
      int keyCode = 0;
      if (c >= 'a' && c <= 'z') {
        code = std::string("Key") + static_cast<char>(c - 32);
        keyCode = c - 32;
      } else if (upper) {
        code = std::string("Key") + c;
        keyCode = c;
      } else if (c >= '0' && c <= '9') {
        code = std::string("Digit") + c;
        keyCode = c;
      } else if (c == ' ') {
        code = "Space";
        keyCode = 32;
      } else {
        static const std::vector<std::pair<char, std::pair<const char*, int>>> kPunctuation{
            {'.', {"Period", 190}}, {',', {"Comma", 188}}, {'-', {"Minus", 189}},
            {'#', {"Digit3", 51}},  {'&', {"Digit7", 55}}, {'/', {"Slash", 191}},
            {'\'', {"Quote", 222}}};
        for (const auto& [ch, place] : kPunctuation) {
          if (ch == c) {
            code = place.first;
            keyCode = place.second;
          }
        }
        if (code.empty()) throw std::runtime_error(std::string("no key for ") + c);
      }
      const bool shifted = upper || c == '#' || c == '&';
      key(std::string(1, c), code, keyCode, std::string(1, c), shifted ? 8 : 0);
    }
  }

  // Offers files to a file input, as choosing them in its dialog does.
  void chooseFiles(const std::string& selector, const std::vector<std::string>& paths) {
    const Json document = call("DOM.getDocument");
    const Json node = call("DOM.querySelector",
                           {{"nodeId", document["root"]["nodeId"]}, {"selector", selector}});
    call("DOM.setFileInputFiles", {{"files", paths}, {"nodeId", node["nodeId"]}});
  }

  // The canvas's pixels, read back from the page as a PNG.
  Picture canvas(const std::string& selector = "#screen") {
    const Json url = evaluate("document.querySelector('" + selector + "').toDataURL('image/png')");
    const std::string text = url.get<std::string>();
    const std::string png = decodeBase64(text.substr(text.find(',') + 1));
    const std::filesystem::path path = profile_.path() / "canvas.png";
    writeFile(path, png);
    return readPicture(path);
  }

  // What the browser wrote on its standard streams.
  std::string log() const { return readFile(profile_.path() / "browser.log"); }

  // What the page's console has said and what it has thrown, up to now.
  std::string consoleMessages() {
    for (Json event = receive(std::chrono::milliseconds(0)); !event.is_null();
         event = receive(std::chrono::milliseconds(0))) {
      keep(std::move(event));
    }
    return console_;
  }

 private:
  // The next message, or null after `timeout`.
  Json receive(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::size_t nul = buffer_.find('\0');
      if (nul != std::string::npos) {
        Json message = Json::parse(buffer_.substr(0, nul));
        buffer_.erase(0, nul + 1);
        return message;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd wait{fromBrowser_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) {
        if (left.count() <= 0) return Json();
        continue;
      }
      char chunk[65536];
      const ssize_t n = ::read(fromBrowser_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the browser has gone: " + log());
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  void keep(Json event) {
    const std::string method = event.value("method", "");
    if (method == "Runtime.consoleAPICalled") {
      for (const Json& argument : event["params"]["args"]) {
        console_ += argument.value("value", Json("")).dump() + " ";
      }
      console_ += "\n";
    } else if (method == "Runtime.exceptionThrown") {
      console_ += "exception: " + event["params"]["exceptionDetails"].dump() + "\n";
    }
    events_.push_back(std::move(event));
    if (events_.size() > 1000) events_.pop_front();
  }

  TempDirectory profile_;
  pid_t pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  int lastId_ = 0;
  std::string session_;
  std::string buffer_;
  std::deque<Json> events_;
  std::string console_;
};

}  // namespace kestrun::testing
