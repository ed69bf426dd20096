#pragma once

// The program's screen in an SDL window: the display, the keyboard and the clock of a window
// run, all served by one event loop that runs only while the program waits (for a key, or
// on the clock). The loop sleeps on the display server's connection and the signal
// self-pipe, woken only by events and by the blink timers: the text blink attribute at about
// 1.9 Hz (16 frames of 60 Hz each way) and the text cursor at about 3.75 Hz (8 frames), and
// only for what shows; with nothing blinking, or the window hidden, it sleeps until an event.
//
// Pixels are drawn on the CPU into the window's own surface, and only those that changed:
// the cells the program wrote, the cursor's cell, the blinking cells when their phase
// turns. Alt+Enter switches full screen on and off; the window manager's own full screen and
// resizing work as well.

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture/screen_picture.h"
#include "platform/picture/screen_view.h"
#include "platform/picture/window_scaler.h"
#include "platform/session.h"
#include "platform/window/window_keys.h"
#include "platform/window/window_module.h"

namespace kestrun::platform {

class SdlWindow final : public Session {
 public:
  // SDL's video is started and the window opened; DeviceUnavailable with the reason when that
  // fails.
  static Result<std::unique_ptr<SdlWindow>> open(WindowHooks hooks);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // The window is open from the start: it is the console, its keyboard standard input and its
  // screen standard output.
  bool startUp() override { return true; }
  Display& display() override { return display_; }
  Keyboard& keyboard() override { return keyboard_; }
  Clock& clock() override { return clock_; }
  SystemConsole& console() override { return console_; }
  // Closes the window.
  void shutdown() override { close(); }
  // The text screen in 9x16 cells, as the window shows it.
  TextCells pictureCells() const override { return TextCells::Vga9x16; }

 private:
  class WindowDisplay : public Display {
   public:
    explicit WindowDisplay(SdlWindow& window) : window_(window) {}
    void present(const Screen& screen, const ScreenChanges& changes) override;
    void beep() override;

   private:
    SdlWindow& window_;
  };
  class WindowKeyboard : public Keyboard {
   public:
    explicit WindowKeyboard(SdlWindow& window) : window_(window) {}
    std::optional<Key> readKey() override;
    std::optional<Key> pollKey() override;
    void discardTypeAhead() override;

   private:
    SdlWindow& window_;
  };
  class WindowClock : public Clock {
   public:
    explicit WindowClock(SdlWindow& window) : window_(window) {}
    std::uint64_t nowNanoseconds() override;
    void sleepUntil(std::uint64_t nanoseconds) override;

   private:
    SdlWindow& window_;
  };

  // The core has drawn the program's text on the window's screen; standard output has it as
  // well unless it is a terminal.
  class WindowConsole : public SystemConsole {
   public:
    bool stdinIsConsole() override { return true; }
    bool stdoutIsConsole() override { return true; }
    void write(std::string_view text) override;
  };

  SdlWindow(WindowHooks hooks, SDL_Window* window);
  void close();

  // The event loop: takes every waiting event, draws what is due, and then returns (without
  // waiting), or waits until `deadline`, or until a key is waiting when `untilKey`.
  void serve(std::optional<std::uint64_t> deadline, bool untilKey, bool wait = true);
  void handle(const SDL_Event& event);
  void waitForEvents(std::optional<std::uint64_t> deadline);
  std::optional<std::uint64_t> nextTimer() const;

  void show(const Screen& screen, const ScreenChanges& changes);
  void windowResized();
  void placePicture();
  // Puts what was redrawn on the window; true when anything was drawn.
  bool flush();

  void beep();
  void finishTone(std::uint64_t now);
  void toggleFullScreen();

  WindowHooks hooks_;
  SDL_Window* window_;
  SDL_Surface* surface_ = nullptr;  // the window's, owned by SDL
  SDL_Surface* shadow_ = nullptr;   // ours, when the window's pixels are not 32-bit
  PixelPacking packing_;
  int connectionFd_ = -1;  // the display server's connection, when there is one

  WindowDisplay display_{*this};
  WindowKeyboard keyboard_{*this};
  WindowClock clock_{*this};
  WindowConsole console_;

  ScreenView view_;  // the screen as last presented, its picture and its blinking
  Scaler scaler_;
  bool redrawWindow_ = true;
  bool hidden_ = false;

  WindowKeyQueue typeAhead_;

  bool audioMissing_ = false;
  SDL_AudioDeviceID audio_ = 0;
  int toneRate_ = 44100;
  std::uint64_t toneEnd_ = 0;
};

}  // namespace kestrun::platform
