#pragma once

// The program's screen, keyboard and clock in a web page: one session, served while the
// program waits (for a key, or on the clock) and never while it works, as the window is.
//
// The program runs on the page's own thread. A wait hands the thread back to the browser
// (Asyncify unwinds the program's stack and rewinds it when the wait is over), so the page
// goes on taking events meanwhile: the page keeps them in a queue (keys typed while the
// program is busy or on the title screen wait there, as on the PC) and wakes the wait. The
// wait ends for an event, at its deadline, or at the next turn of a blink that shows;
// nothing runs while nothing blinks and no event comes, nor while the page is hidden.
//
// The screen is drawn on the CPU into an image of the canvas's own size in device pixels,
// with the window's picture and scaler, and only what changed is put on the canvas.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/window_keys.h"
#include "platform/picture/window_scaler.h"
#include "platform/picture/screen_view.h"
#include "platform/platform.h"
#include "platform/session.h"

namespace kestrun::platform {

class WebSession final : public Session {
 public:
  WebSession();
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  bool startUp() override { return true; }
  Display& display() override { return display_; }
  Keyboard& keyboard() override { return keyboard_; }
  Clock& clock() override { return clock_; }
  SystemConsole& console() override { return console_; }
  // Tells the page that the program has ended.
  void shutdown() override;
  TextCells pictureCells() const override { return TextCells::Vga9x16; }

 private:
  // The page is the console: its keys are standard input and its screen standard output, so
  // an error report, "*Break*" and "Hit any key to return to system" stand on the screen.
  class PageConsole : public SystemConsole {
   public:
    bool stdinIsConsole() override { return true; }
    bool stdoutIsConsole() override { return true; }
    // The core has written the text on the screen; the browser's console keeps it as well.
    void write(std::string_view text) override;
  };
  class WebDisplay : public Display {
   public:
    explicit WebDisplay(WebSession& session) : session_(session) {}
    void present(const Screen& screen, const ScreenChanges& changes) override;
    void beep() override;

   private:
    WebSession& session_;
  };
  class WebKeyboard : public Keyboard {
   public:
    explicit WebKeyboard(WebSession& session) : session_(session) {}
    std::optional<Key> readKey() override;
    std::optional<Key> pollKey() override;
    void discardTypeAhead() override;

   private:
    WebSession& session_;
  };
  class WebClock : public Clock {
   public:
    explicit WebClock(WebSession& session) : session_(session) {}
    std::uint64_t nowNanoseconds() override;
    void sleepUntil(std::uint64_t nanoseconds) override;

   private:
    WebSession& session_;
  };

  // Takes every event the page has queued, draws what is due, and then returns, or waits
  // until `deadline`, or until a key is waiting when `untilKey`.
  void serve(std::optional<std::uint64_t> deadline, bool untilKey, bool wait = true);
  void takeEvents();
  void handle(const std::string& event);
  std::optional<Key> nextKey();
  void resizeCanvas(int width, int height);
  void flush();

  WebDisplay display_{*this};
  WebKeyboard keyboard_{*this};
  WebClock clock_{*this};
  PageConsole console_;
  bool ended_ = false;

  ScreenView view_;
  Scaler scaler_;
  int canvasWidth_ = 0;
  int canvasHeight_ = 0;
  std::vector<std::uint32_t> canvas_;  // RGBA bytes in memory order
  std::vector<std::uint32_t> blit_;    // a rectangle of it, row after row
  bool redrawCanvas_ = true;
  bool hidden_ = false;

  WindowKeyQueue typeAhead_;
};

}  // namespace kestrun::platform
