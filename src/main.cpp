// The process: reads the command line, builds the Linux platform (on the terminal, or in a
// window of its own) and runs the program.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "books/address_book.h"
#include "commands/commands.h"
#include "envelope/print_job.h"
#include "envelope/printer_channel.h"
#include "platform/posix/command_platform.h"
#include "platform/posix/display_choice.h"
#include "platform/posix/linux_platform.h"
#include "platform/posix/settings_file.h"

namespace {

// What the command line asks for.
struct Options {
  bool help = false;
  bool version = false;
  bool window = false;
  bool testEnvelope = false;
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
    {"--test-envelope", "print a test envelope that shows how the printer feeds envelopes",
     &Options::testEnvelope},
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
      "(terminal or window), or both in ~/.config/kestrun/kestrun.conf; see kestrun(1).\n";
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

// Keeps what the printer channel sends.
class KeptPrinter : public kestrun::platform::PrinterPort {
 public:
  kestrun::ErrorCode open() override { return kestrun::ErrorCode::None; }
  kestrun::ErrorCode write(std::span<const std::uint8_t> bytes) override {
    bytes_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return kestrun::ErrorCode::None;
  }
  kestrun::ErrorCode endJob() override { return kestrun::ErrorCode::None; }
  void close() override {}
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The stream of an envelope, which tells the test envelope where the addresses start.
std::string sampleEnvelope() {
  kestrun::Books books;
  books.returnBook.slots[1].name = "RETURN ADDRESS";
  books.mailingBook.slots[1].name = "MAILING ADDRESS";
  books.returnChoice = 1;
  books.mailingChoice = 1;
  KeptPrinter kept;
  kestrun::PrinterChannel channel(kept);
  kestrun::printEnvelope(channel, books);
  return kept.bytes();
}

// Prints the test envelope; 0 when the printer took it, 1 with the error's message.
int printTestEnvelope(kestrun::platform::PrinterPortOptions options) {
  kestrun::platform::LinuxPrinterPort port(std::move(options));
  const std::string sample = sampleEnvelope();
  const kestrun::ErrorCode error = port.printTestEnvelope(
      std::span(reinterpret_cast<const std::uint8_t*>(sample.data()), sample.size()));
  if (error != kestrun::ErrorCode::None) fail(std::string(kestrun::errorMessage(error)));
  for (const std::string& note : port.notes()) {
    std::fputs(("kestrun: LPT1: " + note + "\n").c_str(), stderr);
  }
  return error == kestrun::ErrorCode::None ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A command beside the program takes the arguments after its name itself.
  const bool command = argc > 1 && kestrun::commands::isCommand(argv[1]);
  Options options;
  for (int i = 1; !command && i < argc; ++i) {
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

  // The settings file, read once, before anything is shown: a setting that cannot be read
  // would print envelopes wrongly.
  const kestrun::platform::LoadedSettings settings = kestrun::platform::loadSettings(
      kestrun::platform::settingsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
  if (!settings.error.empty()) {
    fail(settings.error);
    return kUsageError;
  }
  kestrun::platform::PrinterPortOptions printer;
  printer.printer = settings.settings.printer;
  printer.page = {settings.settings.turn, settings.settings.shiftRight,
                  settings.settings.shiftDown};
  printer.settingsFile = settings.path;
  if (command) {
    kestrun::platform::PosixCommandPlatform platform(std::move(printer));
    return kestrun::commands::runCommand(platform, std::vector<std::string>(argv + 1, argv + argc));
  }
  if (options.testEnvelope) return printTestEnvelope(std::move(printer));

  // Before anything else: with no display server for a window the run ends here. The
  // environment overrides the file.
  const char* displayVariable = std::getenv("KESTRUN_DISPLAY");
  const kestrun::platform::Result<kestrun::platform::Session*> session =
      kestrun::platform::openSession(options.window,
                                     displayVariable != nullptr && *displayVariable != '\0'
                                         ? displayVariable
                                         : settings.settings.display.c_str());
  if (!session.ok()) return fail(session.reason);

  kestrun::platform::LinuxPlatform platform(*session.value, std::move(printer));
  return kestrun::run(platform);
}
