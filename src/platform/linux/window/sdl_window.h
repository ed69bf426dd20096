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
#include <vector>

#include "platform/linux/window/screen_picture.h"
#include "platform/linux/window/window_keys.h"
#include "platform/linux/window/window_scaler.h"
#include "platform/linux/window_module.h"
#include "platform/picture/screen_view.h"
#include "platform/platform.h"

namespace kestrun::platform {

class SdlWindow final : public WindowSession {
 public:
  // SDL's video is started and the window opened; null with the reason when that fails.
  static std::unique_ptr<SdlWindow> open(WindowHooks hooks, std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  Display& display() override { return display_; }
  Keyboard& keyboard() override { return keyboard_; }
  Clock& clock() override { return clock_; }
  void close() override;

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

  SdlWindow(WindowHooks hooks, SDL_Window* window);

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

  ScreenView view_;  // the screen as last presented, its picture and its blinking
  Scaler scaler_;
  bool redrawWindow_ = true;
  bool hidden_ = false;

  std::deque<Key> typeAhead_;
  WindowKeyTranslator translator_;

  bool audioMissing_ = false;
  SDL_AudioDeviceID audio_ = 0;
  int toneRate_ = 44100;
  std::uint64_t toneEnd_ = 0;
};

}  // namespace kestrun::platform
