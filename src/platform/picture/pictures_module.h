#pragma once

// The pictures module, kestrun-pictures.so: the PNG writer (libpng) of KESTRUN_SCREENSHOTS.

#include <string>

#include "platform/picture/screen_picture.h"
#include "platform/screen.h"

namespace kestrun::platform {

class PicturesModule {
 public:
  // Writes the screen as a PNG picture: 640x350, or 720x400 for the text screen in 9x16
  // cells; false when the file cannot be written.
  virtual bool writeScreenPng(const Screen& screen, const std::string& path, TextCells cells) = 0;

 protected:
  ~PicturesModule() = default;  // the module's one instance lives as long as the process
};

}  // namespace kestrun::platform

// The module's entry point: its interface, or null when it was built for another version.
extern "C" kestrun::platform::PicturesModule* kestrun_pictures_module(int version);
