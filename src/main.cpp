// The process: reads the command line, builds the Linux platform (on the terminal, or in a
// window of its own) and runs the program.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "books/address_book.h"
#include "commands/commands.h"
#include "envelope/print_job.h"
#include "envelope/printer_channel.h"
#include "platform/posix/books_folder.h"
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
  bool desktop = false;
  std::string books;  // --books DIR; empty when not given
  bool testEnvelope = false;
};

// The options, one line each: a new option is one more line here and a field in Options. An
// option with an argument names it and sets a text; the others set a flag.
struct OptionEntry {
  std::string_view name;
  std::string_view shortName;  // "-h", or empty
  std::string_view argument;   // "DIR", or empty for a flag
  std::string_view description;
  bool Options::*flag = nullptr;
  std::string Options::*value = nullptr;
};
constexpr OptionEntry kOptions[] = {
    {"--help", "-h", "", "print this help and exit", &Options::help},
    {"--version", "", "", "print the version and exit", &Options::version},
    {"--window", "", "", "run in a window of its own instead of the terminal", &Options::window},
    {"--books", "", "DIR", "the books are in DIR instead of the current folder", nullptr,
     &Options::books},
    {"--desktop", "", "",
     "as the desktop menu runs it: the books in $XDG_DATA_HOME/kestrun "
     "(~/.local/share/kestrun), made with two empty books on first use",
     &Options::desktop},
    {"--test-envelope", "", "", "print a test envelope that shows how the printer feeds envelopes",
     &Options::testEnvelope},
};

// An option as the help shows it: "-h, --help" or "    --books DIR".
std::string optionLabel(const OptionEntry& option) {
  std::string label = option.shortName.empty() ? "    " : std::string(option.shortName) + ", ";
  label += option.name;
  if (!option.argument.empty()) label += " " + std::string(option.argument);
  return label;
}

// The column of the descriptions in the help: past the longest option.
std::size_t descriptionColumn() {
  std::size_t longest = 0;
  for (const OptionEntry& option : kOptions) {
    longest = std::max(longest, optionLabel(option).size());
  }
  return longest + 2;
}

constexpr int kUsageError = 2;

constexpr std::size_t kHelpWidth = 79;

// The usage: one line, or (`folded`, for the help) lines of at most kHelpWidth columns, the
// options after the first lined up under it.
std::string usageLine(bool folded = false) {
  const std::string start = "usage: kestrun";
  std::string text = start, line = start;
  for (const OptionEntry& option : kOptions) {
    std::string word = "[";
    if (!option.shortName.empty()) word += std::string(option.shortName) + "|";
    word += option.name;
    if (!option.argument.empty()) word += " " + std::string(option.argument);
    word += "]";
    if (folded && line.size() + 1 + word.size() > kHelpWidth) {
      text += "\n" + std::string(start.size(), ' ');
      line = std::string(start.size(), ' ');
    }
    text += " " + word;
    line += " " + word;
  }
  return text + "\n";
}

// The descriptions are folded to stay within 80 columns.
std::string helpText() {
  std::string text = usageLine(true) +
                     "Prints envelopes from the address books RETADD.DAT and MAILADD.DAT of the\n"
                     "current folder.\n\n";
  const std::size_t column = descriptionColumn();
  for (const OptionEntry& option : kOptions) {
    const std::string label = optionLabel(option);
    std::string line = "  " + label + std::string(column - label.size(), ' ');
    std::size_t start = 0;
    const std::string_view words = option.description;
    while (start < words.size()) {
      std::size_t end = words.find(' ', start);
      if (end == std::string_view::npos) end = words.size();
      const std::string_view word = words.substr(start, end - start);
      if (line.size() > column + 2 && line.size() + 1 + word.size() > kHelpWidth) {
        text += line + "\n";
        line = std::string(column + 2, ' ');
      } else if (line.size() > column + 2) {
        line += ' ';
      }
      line += word;
      start = end + 1;
    }
    text += line + "\n";
  }
  text +=
      "\nThe printer is chosen with KESTRUN_LPT1, the display with KESTRUN_DISPLAY\n"
      "(terminal or window), or both, and the books' folder, in\n"
      "~/.config/kestrun/kestrun.conf; see kestrun(1).\n";
  // The commands beside the program, each with a --help of its own.
  text += "\nCommands that work on the books without the screens:\n" +
          kestrun::commands::commandSummary();
  return text;
}

// The option an argument names, and where its value is: in the argument after "=", or in
// the next argument. Null for an argument that is not an option.
const OptionEntry* findOption(std::string_view argument, std::optional<std::string_view>& inline_) {
  inline_.reset();
  for (const OptionEntry& option : kOptions) {
    if (argument == option.name || (!option.shortName.empty() && argument == option.shortName)) {
      return &option;
    }
    if (!option.argument.empty() && argument.size() > option.name.size() &&
        argument.substr(0, option.name.size()) == option.name &&
        argument[option.name.size()] == '=') {
      inline_ = argument.substr(option.name.size() + 1);
      return &option;
    }
  }
  return nullptr;
}

// The text on standard output; 0, or 1 when it could not be written.
int printAndExit(const std::string& text) {
  const bool written = std::fputs(text.c_str(), stdout) >= 0;
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

// One line on standard error.
void warn(const std::string& message) {
  std::fputs(("kestrun: " + message + "\n").c_str(), stderr);
}

// One line on standard error, and the exit status.
int fail(const std::string& message) {
  warn(message);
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
    std::optional<std::string_view> value;
    const OptionEntry* found = findOption(argv[i], value);
    if (found != nullptr && found->value != nullptr && !value && i + 1 < argc) value = argv[++i];
    // An option without its argument, or a flag given one, is a usage error too.
    if (found == nullptr || (found->value != nullptr && (!value || value->empty())) ||
        (found->value == nullptr && value)) {
      std::fputs(usageLine().c_str(), stderr);
      return kUsageError;
    }
    if (found->value != nullptr) {
      options.*(found->value) = std::string(*value);
    } else {
      options.*(found->flag) = true;
    }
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
    // The commands find the books as the program does (without --desktop, which makes them).
    kestrun::platform::PosixCommandPlatform platform(
        std::move(printer), {settings.settings.books, settings.path, std::getenv("HOME")});
    return kestrun::commands::runCommand(platform, std::vector<std::string>(argv + 1, argv + argc));
  }
  if (options.testEnvelope) return printTestEnvelope(std::move(printer));

  // The books folder: --books, else the settings file's, else for the desktop menu's runs the
  // user's own folder, made with two empty books when they are not there; otherwise the
  // current folder.
  const kestrun::Books names;
  std::string books, booksError;
  if (!kestrun::platform::namedBooksFolder(options.books, settings.settings.books, settings.path,
                                           std::getenv("HOME"), books, booksError)) {
    return fail(booksError);
  }
  if (books.empty() && options.desktop) {
    // A folder that cannot be made is said at once, and the run goes on: its first choice
    // then ends with "File not found", as a run without books does.
    const auto folder =
        kestrun::platform::desktopBooksFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    std::string error = "neither XDG_DATA_HOME nor HOME is set";
    if (folder && kestrun::platform::prepareBooksFolder(
                      *folder, {names.returnBook.fileName, names.mailingBook.fileName}, error)) {
      books = *folder;
    } else {
      warn("--desktop: " + error);
      if (folder) books = *folder;
    }
  }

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
  platform.setBooksFolder(books, {names.returnBook.fileName, names.mailingBook.fileName});
  return kestrun::run(platform);
}
