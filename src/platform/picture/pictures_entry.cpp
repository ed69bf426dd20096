// The entry point of kestrun-pictures.so.

#include "platform/picture/pictures_module.h"
#include "platform/picture/png_screenshot.h"
#include "platform/posix/module_loader.h"

namespace kestrun::platform {
namespace {

class Pictures final : public PicturesModule {
 public:
  bool writeScreenPng(const Screen& screen, const std::string& path, TextCells cells) override {
    // The qualified name reaches the free function; unqualified, the call would find this method
    // and recurse without end.
    return platform::writeScreenPng(screen, path, cells);
  }
};

}  // namespace
}  // namespace kestrun::platform

extern "C" __attribute__((visibility("default"))) kestrun::platform::PicturesModule*
kestrun_pictures_module(int version) {
  // Static, so that the returned pointer stays valid after the call and repeated calls share one
  // instance.
  static kestrun::platform::Pictures pictures;
  return version == kestrun::platform::kModuleInterfaceVersion ? &pictures : nullptr;
}
