// The process: reads the command line, builds the Linux platform (on the terminal, or in a
// window of its own) and runs the program.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "app/program.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/window_choice.h"

namespace {

constexpr int kUsageError = 2;

// A one-line message on standard error.
int fail(const std::string& message, int status) {
  const std::string line = "kestrun: " + message + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  bool windowOption = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--window") {
      windowOption = true;
    } else {
      return fail("usage: kestrun [--window]", kUsageError);
    }
  }

  std::string error;
  const auto choice =
      kestrun::platform::chooseDisplay(windowOption, std::getenv("KESTRUN_DISPLAY"), error);
  if (!choice) return fail(error, 1);
  kestrun::platform::WindowSession* window = nullptr;
  if (*choice == kestrun::platform::DisplayChoice::Window) {
    // Before anything else: with no display server the run ends here.
    window = kestrun::platform::openWindow(error);
    if (window == nullptr) return fail(error, 1);
  }

  kestrun::platform::LinuxPlatform platform(window);
  return kestrun::run(platform);
}
