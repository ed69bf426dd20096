#include "platform/picture/screenshot_display.h"

#include <cstdio>

namespace kestrun::platform {

ScreenshotDisplay::ScreenshotDisplay(Display& shown, std::string folder, PictureWriter writePicture)
    : shown_(shown), folder_(std::move(folder)), writePicture_(std::move(writePicture)) {}

void ScreenshotDisplay::present(const Screen& screen, const ScreenChanges& changes) {
  shown_.get().present(screen, changes);
  if (folder_.empty()) return;
  const bool differs = applyChanges(saved_, screen, changes);
  if (haveSaved_ && !differs) return;
  haveSaved_ = true;
  char name[24];
  std::snprintf(name, sizeof name, "/%04d.png", ++pictures_);
  // A picture that cannot be written is left out: the pictures are a by-product, never a
  // reason to stop the program.
  (void)writePicture_(screen, folder_ + name);
}

}  // namespace kestrun::platform
