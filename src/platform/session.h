#pragma once

// A session is one display with the keyboard, the clock and the system console that go with
// it: the terminal, a window of its own, or another platform's screen. A platform runs one
// session, chosen at start (posix/display_choice.cpp on Linux), and adds what every session
// shares: the files, the printer, the screenshots.

#include "platform/notes.h"
#include "platform/picture/screen_picture.h"
#include "platform/platform.h"

namespace kestrun::platform {

// A display that shows nothing: the screen model is kept by the core and nothing is drawn.
class NoDisplay : public Display {
 public:
  void present(const Screen&, const ScreenChanges&) override {}
  void beep() override {}
};

class Session {
 public:
  virtual ~Session() = default;

  // Sets the display and the keyboard up; false when they cannot be. Called once.
  virtual bool startUp() = 0;
  // Valid once startUp() has returned true, and the same objects until the process ends.
  virtual Display& display() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Clock& clock() = 0;
  // Valid at any time: a failed start-up is told through it.
  virtual SystemConsole& console() = 0;
  // Gives the terminal back, or closes the window: the last thing before the process ends.
  // Called once, also after a failed startUp().
  virtual void shutdown() = 0;

  // How this display shows the text screen, for the pictures of it.
  virtual TextCells pictureCells() const = 0;

  // What the session has to tell after the end (notes.h): each note begins with what it is
  // about.
  virtual const Notes& notes() const {
    static const Notes none;
    return none;
  }
};

}  // namespace kestrun::platform
