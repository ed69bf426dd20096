// The process: reads the command line, builds the Linux platform (on the terminal, or in a
// window of its own) and runs the program.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "commands/commands.h"
#include "platform/posix/command_platform.h"
#include "platform/posix/display_choice.h"
#include "platform/posix/linux_platform.h"

namespace {

// What the command line asks for.
struct Options {
  bool help = false;
  bool version = false;
  bool window = false;
};

// The options, one line each: a new option is one more line here and a field in Options.
struct OptionEntry {
  std::string_view name;
  std::string_view description;
  bool Options::*flag;
};
constexpr OptionEntry kOptions[] = {
    {"--help", "print this help and exit", &Options::help},
    {"--version", "print the version and exit", &Options::version},
    {"--window", "run in a window of its own instead of the terminal", &Options::window},
};

// The column of the descriptions in the help: past the longest option.
constexpr std::size_t kDescriptionColumn = [] {
  std::size_t longest = 0;
  for (const OptionEntry& option : kOptions) longest = std::max(longest, option.name.size());
  return longest + 3;
}();

constexpr int kUsageError = 2;

std::string usageLine() {
  std::string line = "usage: kestrun";
  for (const OptionEntry& option : kOptions) {
    line += " [";
    line += option.name;
    line += "]";
  }
  return line + "\n";
}

std::string helpText() {
  std::string text = usageLine() +
                     "Prints envelopes from the address books RETADD.DAT and MAILADD.DAT of the "
                     "current folder.\n\n";
  for (const OptionEntry& option : kOptions) {
    text += "  ";
    text += option.name;
    text += std::string(kDescriptionColumn - option.name.size(), ' ');
    text += option.description;
    text += "\n";
  }
  text +=
      "\nThe printer is chosen with KESTRUN_LPT1, the display with KESTRUN_DISPLAY\n"
      "(terminal or window); see kestrun(1).\n";
  // The commands beside the program, each with a --help of its own.
  text += "\nCommands that work on the books without the screens:\n" +
          kestrun::commands::commandSummary();
  return text;
}

// The text on standard output; 0, or 1 when it could not be written.
int printAndExit(const std::string& text) {
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

// One line on standard error, and the exit status.
int fail(const std::string& message) {
  std::fputs(("kestrun: " + message + "\n").c_str(), stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && kestrun::commands::isCommand(argv[1])) {
    kestrun::platform::PosixCommandPlatform platform;
    return kestrun::commands::runCommand(platform, std::vector<std::string>(argv + 1, argv + argc));
  }
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const OptionEntry* found = nullptr;
    for (const OptionEntry& option : kOptions) {
      if (option.name == argument) found = &option;
    }
    if (found == nullptr) {
      std::fputs(usageLine().c_str(), stderr);
      return kUsageError;
    }
    options.*(found->flag) = true;
  }
  if (options.help) return printAndExit(helpText());
  if (options.version) return printAndExit(std::string("kestrun ") + KESTRUN_VERSION + "\n");

  // Before anything else: with no display server for a window the run ends here.
  const kestrun::platform::Result<kestrun::platform::Session*> session =
      kestrun::platform::openSession(options.window, std::getenv("KESTRUN_DISPLAY"));
  if (!session.ok()) return fail(session.reason);

  kestrun::platform::LinuxPlatform platform(*session.value);
  return kestrun::run(platform);
}
