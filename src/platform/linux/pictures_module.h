#pragma once

// The pictures module, kestrun-pictures.so: the PNG writer (libpng) of KESTRUN_SCREENSHOTS.

#include <string>

#include "platform/screen.h"

namespace kestrun::platform {

class PicturesModule {
 public:
  // Writes the screen as a 640x350 PNG picture; false when the file cannot be written.
  virtual bool writeScreenPng(const Screen& screen, const std::string& path) = 0;

 protected:
  ~PicturesModule() = default;  // the module's one instance lives as long as the process
};

}  // namespace kestrun::platform

// The module's entry point: its interface, or null when it was built for another version.
extern "C" kestrun::platform::PicturesModule* kestrun_pictures_module(int version);
