/*
 * Turns the window option or the environment's value into an open Session by looking the name up
 * in a table of open functions. The option beats the environment, and a missing or empty value
 * means the terminal. Only the matching row's function runs, so the window module is loaded just
 * when the window is chosen. A failure to open goes back to the caller with its reason; no other
 * display is tried instead.
 */
#include "platform/posix/display_choice.h"

#include <string>
#include <string_view>

#include "platform/posix/module_loader.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/window/window_module.h"

namespace kestrun::platform {

namespace {

Result<Session*> openTerminal() { return {ErrorCode::None, &terminalSession()}; }

// Loads the window module and opens the window, with the signal handlers in place so that an
// interrupt from outside reaches its keyboard.
Result<Session*> openWindow() {
  const Result<WindowModule*> module =
      moduleInterface<WindowModule>("window", "kestrun_window_module");
  if (!module.ok()) return {module.error, nullptr, module.reason};
  terminal_signals::install();
  WindowHooks hooks;
  hooks.wakeFd = terminal_signals::wakeFd();
  hooks.takeInterrupt = [] {
    terminal_signals::drainWake();
    return terminal_signals::takeInterrupt();
  };
  Result<Session*> window = module.value->open(std::move(hooks));
  // An open window still needs the handlers through its hooks, so they are taken out only on
  // failure.
  if (!window.ok()) terminal_signals::uninstall();
  return window;
}

struct DisplayKind {
  std::string_view name;  // as KESTRUN_DISPLAY names it
  Result<Session*> (*open)();
};

constexpr DisplayKind kDisplays[] = {
    {"window", openWindow},
    {"terminal", openTerminal},
};
constexpr std::string_view kDefaultDisplay = "terminal";
constexpr std::string_view kWindowOption = "window";  // what --window chooses

}  // namespace

Result<Session*> openSession(bool windowOption, const char* environment) {
  std::string_view value = environment != nullptr ? environment : "";
  if (windowOption) value = kWindowOption;
  if (value.empty()) value = kDefaultDisplay;
  std::string known;
  for (const DisplayKind& kind : kDisplays) {
    if (kind.name == value) return kind.open();
    // Complete only once no row has matched: "window or terminal", for the message below.
    known += (known.empty() ? "" : " or ") + std::string(kind.name);
  }
  return {ErrorCode::DeviceUnavailable, nullptr,
          "KESTRUN_DISPLAY is \"" + std::string(value) + "\"; it can be " + known};
}

}  // namespace kestrun::platform
