#include "platform/posix/linux_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/picture/pictures_module.h"
#include "platform/picture/screenshot_display.h"
#include "platform/posix/module_loader.h"
#include "platform/posix/write_all.h"
#include "platform/terminal/terminal_signals.h"

namespace kestrun::platform {

LinuxPlatform::LinuxPlatform(Session& session, PrinterPortOptions printer)
    : session_(session), printer_(std::move(printer)) {
  const char* folder = std::getenv("KESTRUN_SCREENSHOTS");
  if (folder && *folder) {
    // The PNG writer is a module of its own, loaded only for runs that take pictures.
    const Result<PicturesModule*> loaded =
        moduleInterface<PicturesModule>("pictures", "kestrun_pictures_module");
    if (!loaded.ok()) writeAll(STDERR_FILENO, "kestrun: no screenshots: " + loaded.reason + "\n");
    PicturesModule* pictures = loaded.value;
    // The pictures show the text screen as the session's display shows it.
    const TextCells cells = session_.pictureCells();
    // Shown on nothing until the session has started.
    static NoDisplay noDisplay;
    screenshots_ = std::make_unique<ScreenshotDisplay>(
        noDisplay, folder, [pictures, cells](const Screen& screen, const std::string& path) {
          return pictures != nullptr && pictures->writeScreenPng(screen, path, cells);
        });
  }
}

LinuxPlatform::~LinuxPlatform() { shutdown(); }

Display& LinuxPlatform::display() {
  if (screenshots_) return *screenshots_;
  return session_.display();
}

bool LinuxPlatform::startUp() {
  if (started_) return true;
  if (shutDown_) return false;
  started_ = true;
  terminal_signals::install();
  if (!session_.startUp()) return false;
  if (screenshots_) screenshots_->showOn(session_.display());
  return true;
}

void LinuxPlatform::shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (!started_) return;
  session_.shutdown();
  terminal_signals::uninstall();
  // What the error report cannot say (notes.h): a terminal that cannot show the screens, a
  // book that is not there, a part of the program or a font that is not installed, an
  // envelope that the printer aborted after it was sent.
  for (const std::string& note : session_.notes().all())
    writeAll(STDERR_FILENO, "kestrun: " + note + "\n");
  for (const std::string& note : files_.notes().all())
    writeAll(STDERR_FILENO, "kestrun: " + note + "\n");
  for (const std::string& note : printer_.notes()) {
    writeAll(STDERR_FILENO, "kestrun: LPT1: " + note + "\n");
  }
}

}  // namespace kestrun::platform
