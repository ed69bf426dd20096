// The entry point of kestrun-window.so.

#include "platform/posix/module_loader.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window_module.h"

namespace kestrun::platform {
namespace {

class Window final : public WindowModule {
 public:
  Result<Session*> open(WindowHooks hooks) override {
    // One window per process, for the whole run.
    if (window_) return {ErrorCode::None, window_.get()};
    Result<std::unique_ptr<SdlWindow>> opened = SdlWindow::open(std::move(hooks));
    // window_ stays empty on failure, so a later call tries again with the hooks it is given.
    if (!opened.ok()) return {opened.error, nullptr, std::move(opened.reason)};
    window_ = std::move(opened.value);
    return {ErrorCode::None, window_.get()};
  }

 private:
  std::unique_ptr<SdlWindow> window_;
};

}  // namespace
}  // namespace kestrun::platform

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name.
extern "C" __attribute__((visibility("default"))) kestrun::platform::WindowModule*
kestrun_window_module(int version) {
  // Built on the first call and shared by later ones, so they all reach the same window_.
  static kestrun::platform::Window window;
  return version == kestrun::platform::kModuleInterfaceVersion ? &window : nullptr;
}
