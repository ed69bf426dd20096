// The process: reads the command line, builds the Linux platform (on the terminal, or in a
// window of its own) and runs the program.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/program.h"
#include "books/address_book.h"
#include "platform/posix/books_folder.h"
#include "platform/posix/display_choice.h"
#include "platform/posix/linux_platform.h"

namespace {

// What the command line asks for.
struct Options {
  bool help = false;
  bool version = false;
  bool window = false;
  bool desktop = false;
  std::string books;  // --books DIR; empty when not given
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

std::string usageLine() {
  std::string line = "usage: kestrun";
  for (const OptionEntry& option : kOptions) {
    line += " [";
    if (!option.shortName.empty()) line += std::string(option.shortName) + "|";
    line += option.name;
    if (!option.argument.empty()) line += " " + std::string(option.argument);
    line += "]";
  }
  return line + "\n";
}

// The descriptions are folded to stay within 80 columns.
std::string helpText() {
  std::string text = usageLine() +
                     "Prints envelopes from the address books RETADD.DAT and MAILADD.DAT of the\n"
                     "current folder.\n\n";
  const std::size_t column = descriptionColumn();
  constexpr std::size_t kWidth = 79;
  for (const OptionEntry& option : kOptions) {
    const std::string label = optionLabel(option);
    std::string line = "  " + label + std::string(column - label.size(), ' ');
    std::size_t start = 0;
    const std::string_view words = option.description;
    while (start < words.size()) {
      std::size_t end = words.find(' ', start);
      if (end == std::string_view::npos) end = words.size();
      const std::string_view word = words.substr(start, end - start);
      if (line.size() > column + 2 && line.size() + 1 + word.size() > kWidth) {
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
      "(terminal or window); see kestrun(1).\n";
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

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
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

  // The books folder: --books, else for the desktop menu's runs the user's own folder, made
  // with two empty books when they are not there; otherwise the current folder.
  const kestrun::Books names;
  std::string books = options.books;
  if (!books.empty()) {
    struct stat info {};
    if (::stat(books.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return fail("--books: " + books + " is not a folder");
    }
  } else if (options.desktop) {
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

  // Before anything else: with no display server for a window the run ends here.
  const kestrun::platform::Result<kestrun::platform::Session*> session =
      kestrun::platform::openSession(options.window, std::getenv("KESTRUN_DISPLAY"));
  if (!session.ok()) return fail(session.reason);

  kestrun::platform::LinuxPlatform platform(*session.value);
  platform.setBooksFolder(books, {names.returnBook.fileName, names.mailingBook.fileName});
  return kestrun::run(platform);
}
