// The entry point of kestrun-window.so.

#include "platform/posix/module_loader.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window_module.h"

namespace kestrun::platform {
namespace {

class Window final : public WindowModule {
 public:
  WindowSession* open(WindowHooks hooks, std::string& error) override {
    // One window per process, for the whole run.
    if (!window_) window_ = SdlWindow::open(std::move(hooks), error);
    return window_.get();
  }

 private:
  std::unique_ptr<SdlWindow> window_;
};

}  // namespace
}  // namespace kestrun::platform

extern "C" __attribute__((visibility("default"))) kestrun::platform::WindowModule*
kestrun_window_module(int version) {
  static kestrun::platform::Window window;
  return version == kestrun::platform::kModuleInterfaceVersion ? &window : nullptr;
}
