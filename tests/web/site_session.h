#pragma once

// The site of `make web` (build-web/site/) in headless Chromium: served on a free loopback
// port, opened in a browser whose canvas is 2160x1600 device pixels, so that both screens
// show at whole factors of 3 x 4 (720x400 text, 640x350 graphics), pixel for pixel.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <map>
#include <memory>
#include <thread>

#include "support/headless_browser.h"
#include "window_session.h"

namespace kestrun::testing {

// The page has started the program and drawn its first screen.
inline constexpr const char* kProgramDrawn =
    "window.kestrunPage !== undefined && window.kestrunPage.lastDrawn > 0";

// The native program's picture of the screen it waits on after `keys` (xdotool's names):
// the newest once no new one has come for half a second.
inline Picture nativePicture(WindowProgram& program, const std::string& keys) {
  const int before = program.pictureCount();
  if (!keys.empty()) program.keys(keys);
  waitUntil([&] { return program.pictureCount() > before; }, std::chrono::seconds(30));
  int count = program.pictureCount();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (program.pictureCount() == count) break;
    count = program.pictureCount();
  }
  const auto picture = program.picture(count);
  return picture ? *picture : Picture{};
}

// The page's clock and timers run ten times as fast (the title's 15 s in 1.5 s), as the
// native program's tests run it under faketime.
inline std::string fastClock(int factor) {
  return "const kestrunClockFactor = " + std::to_string(factor) + ";" + R"js(
(() => {
  const factor = kestrunClockFactor;
  const realNow = performance.now.bind(performance);
  const start = realNow();
  performance.now = () => start + (realNow() - start) * factor;
  const realTimeout = window.setTimeout.bind(window);
  window.setTimeout = (callback, delay, ...rest) =>
    realTimeout(callback, (delay || 0) / factor, ...rest);
})();
)js";
}

// The canvas fills the page but for the controls' column (240 CSS pixels).
constexpr int kControlsWidth = 240;

struct SiteOptions {
  int clockFactor = 10;  // 1: the real clock
  int canvasWidth = 2160;
  int canvasHeight = 1600;
};

class SiteSession {
 public:
  explicit SiteSession(SiteOptions options = {})
      : server_(std::make_unique<SiteServer>(KESTRUN_SITE_DIR)),
        url_(server_->url()),
        browser_(options.canvasWidth + kControlsWidth, options.canvasHeight) {
    if (options.clockFactor != 1) browser_.beforeEveryDocument(fastClock(options.clockFactor));
  }

  HeadlessBrowser& browser() { return browser_; }
  // The site is gone from the network: what the browser keeps of it is all there is.
  void stopServer() { server_.reset(); }
  int saves = 0;  // downloads so far, each into a folder of its own
  std::string url() const { return url_; }

  // The canvas at a size in device pixels (the page around it grows with it).
  void canvasSize(int width, int height) {
    browser_.setViewport(width + kControlsWidth, height, 1.0);
    ASSERT_TRUE(browser_.waitFor("document.querySelector('#screen').width === " +
                                 std::to_string(width)));
  }

  // Waits until the canvas shows `picture` at whole factors, centred, pixel for pixel; the
  // differences of the last look otherwise. Each look is one moment of the canvas, with the
  // cursor on or off, so a few looks see it on.
  std::string waitForPicture(const Picture& picture, int factorX, int factorY,
                             std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::string last = "no look";
    waitUntil(
        [&] {
          last = WindowProgram::differences(browser_.canvas(), picture, factorX, factorY);
          return last.empty();
        },
        timeout);
    return last;
  }

  // Puts book files into the page's storage through its "Open books" control.
  void openBooks(const std::map<std::string, std::string>& books) {
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : books) {
      writeFile(files_.path() / name, bytes);
      paths.push_back((files_.path() / name).string());
    }
    browser_.chooseFiles("#open-books", paths);
    ASSERT_TRUE(browser_.waitFor("document.querySelector('#status').textContent.includes('" +
                                 std::prev(books.end())->first + " opened')"))
        << browser_.evaluate("document.querySelector('#status').textContent");
  }

  void open() {
    browser_.navigate(url_);
    ASSERT_TRUE(browser_.waitFor(kProgramDrawn)) << browser_.consoleMessages();
  }

 private:
  TempDirectory files_;
  std::unique_ptr<SiteServer> server_;
  std::string url_;
  HeadlessBrowser browser_;
};

}  // namespace kestrun::testing
