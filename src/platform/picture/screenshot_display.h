#pragma once

#include <functional>
#include <string>

#include "platform/platform.h"

namespace kestrun::platform {

// Shows the screen on another display and, with a folder given, also saves it there as a PNG
// picture (0001.png, 0002.png, ...) each time it is presented with something new on it: when
// an entry starts to wait for a key, and when the title screen is complete. What is new is
// found from the changes alone: a copy of the screen is kept up to date cell by cell.
class ScreenshotDisplay : public Display {
 public:
  // Writes one picture; false when it cannot.
  using PictureWriter = std::function<bool(const Screen& screen, const std::string& path)>;

  ScreenshotDisplay(Display& shown, std::string folder, PictureWriter writePicture);

  void present(const Screen& screen, const ScreenChanges& changes) override;
  void beep() override { shown_.get().beep(); }
  void showOn(Display& shown) { shown_ = shown; }

 private:
  std::reference_wrapper<Display> shown_;
  std::string folder_;
  PictureWriter writePicture_;
  int pictures_ = 0;
  Screen saved_;  // what the last picture shows
  bool haveSaved_ = false;
};

}  // namespace kestrun::platform
