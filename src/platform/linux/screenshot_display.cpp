#include "platform/linux/screenshot_display.h"

#include <cstdio>


namespace kestrun::platform {

namespace {

bool sameScreen(const Screen& a, const Screen& b) {
  return a.mode == b.mode && a.cells == b.cells && a.palette == b.palette &&
         a.foreground == b.foreground && a.cursorRow == b.cursorRow &&
         a.cursorColumn == b.cursorColumn && a.cursorVisible == b.cursorVisible &&
         a.insertCursor == b.insertCursor && (a.mode != 9 || a.pixels == b.pixels);
}

}  // namespace

ScreenshotDisplay::ScreenshotDisplay(Display& shown, std::string folder,
                                     PictureWriter writePicture)
    : shown_(shown), folder_(std::move(folder)), writePicture_(std::move(writePicture)) {}

void ScreenshotDisplay::present(const Screen& screen) {
  shown_.get().present(screen);
  if (folder_.empty() || (haveLast_ && sameScreen(screen, last_))) return;
  last_ = screen;
  haveLast_ = true;
  char name[24];
  std::snprintf(name, sizeof name, "/%04d.png", ++pictures_);
  // A picture that cannot be written is left out: the pictures are a by-product, never a
  // reason to stop the program.
  (void)writePicture_(screen, folder_ + name);
}

}  // namespace kestrun::platform
