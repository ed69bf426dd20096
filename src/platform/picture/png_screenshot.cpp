#include "platform/picture/png_screenshot.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>

namespace kestrun::platform {

bool writeScreenPng(const Screen& screen, const std::string& path, TextCells cells) {
  static_assert(sizeof(Rgb) == 3, "the picture is handed to libpng as packed RGB bytes");
  const Picture picture = drawScreen(screen, cells);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  // Written beside the target and renamed, so that whoever watches the directory sees only
  // complete pictures.
  const std::string temporary = path + ".part";
  const int ok = png_image_write_to_file(&image, temporary.c_str(), 0, picture.pixels.data(),
                                         picture.width * 3, nullptr);
  png_image_free(&image);
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());  // never a directory, unlike remove()
  return false;
}

}  // namespace kestrun::platform
