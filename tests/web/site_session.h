#pragma once

// The site of `make web` (build-web/site/) in headless Chromium: served on a free loopback
// port, opened in a browser whose canvas is 2160x1600 device pixels, so that both screens
// show at whole factors of 3 x 4 (720x400 text, 640x350 graphics), pixel for pixel.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/headless_browser.h"

namespace kestrun::testing {

// The page's clock and timers run ten times as fast (the title's 15 s in 1.5 s), as the
// native program's tests run it under faketime.
inline const char* const kFastClock = R"js(
(() => {
  const factor = 10;
  const realNow = performance.now.bind(performance);
  const start = realNow();
  performance.now = () => start + (realNow() - start) * factor;
  const realTimeout = window.setTimeout.bind(window);
  window.setTimeout = (callback, delay, ...rest) =>
    realTimeout(callback, (delay || 0) / factor, ...rest);
})();
)js";

// The canvas fills the page but for the controls' column (240 CSS pixels).
constexpr int kControlsWidth = 240;

struct SiteOptions {
  bool fastClock = true;
  int canvasWidth = 2160;
  int canvasHeight = 1600;
};

class SiteSession {
 public:
  explicit SiteSession(SiteOptions options = {})
      : server_(KESTRUN_SITE_DIR),
        browser_(options.canvasWidth + kControlsWidth, options.canvasHeight) {
    if (options.fastClock) browser_.beforeEveryDocument(kFastClock);
  }

  HeadlessBrowser& browser() { return browser_; }
  const SiteServer& server() const { return server_; }

  void open() {
    browser_.navigate(server_.url());
    ASSERT_TRUE(browser_.waitFor("window.kestrunPage !== undefined && window.kestrunPage.lastDrawn > 0"))
        << browser_.consoleMessages();
  }

 private:
  SiteServer server_;
  HeadlessBrowser browser_;
};

}  // namespace kestrun::testing
