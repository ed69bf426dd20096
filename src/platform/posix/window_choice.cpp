/*
 * Settles whether a run shows in the terminal or a window, and opens the window through its
 * module, handing it hooks that rest on the terminal's signal handling.
 */
#include "platform/posix/window_choice.h"

#include <string_view>

#include "platform/posix/module_loader.h"
#include "platform/terminal/terminal_signals.h"

namespace kestrun::platform {

std::optional<DisplayChoice> chooseDisplay(bool windowOption, const char* environment,
                                           std::string& error) {
  if (windowOption) return DisplayChoice::Window;
  // Null becomes empty here, so both mean the terminal. The match is exact: "Window" is refused.
  const std::string_view value = environment != nullptr ? environment : "";
  if (value.empty() || value == "terminal") return DisplayChoice::Terminal;
  if (value == "window") return DisplayChoice::Window;
  error = "KESTRUN_DISPLAY is \"" + std::string(value) + "\"; it can be window or terminal";
  return std::nullopt;
}

WindowSession* openWindow(std::string& error) {
  const Result<WindowModule*> module =
      moduleInterface<WindowModule>("window", "kestrun_window_module");
  if (!module.ok()) {
    error = module.reason;
    return nullptr;
  }
  // Installed only once the module has loaded, so the return above has nothing to undo.
  terminal_signals::install();
  WindowHooks hooks;
  hooks.wakeFd = terminal_signals::wakeFd();
  hooks.takeInterrupt = [] {
    terminal_signals::drainWake();
    return terminal_signals::takeInterrupt();
  };
  WindowSession* window = module.value->open(std::move(hooks), error);
  // After a successful open the handlers stay installed, because the window's hooks depend on
  // them.
  if (window == nullptr) terminal_signals::uninstall();
  return window;
}

}  // namespace kestrun::platform
