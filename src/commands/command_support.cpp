/*
 * Gives the commands their common ground: console output, the splitting of a command line into
 * options and positional words, and the wording of a book's failures. Text goes through the
 * console's localeText() before it is written, while outBytes() passes bytes on as they are.
 * findBooksFolder() takes the parsed options and stores the folder in the context, where
 * bookPath() reads it. A failed write to standard output sets a flag in the context, which
 * runCommand() looks at once the command has returned.
 */
#include "commands/command_support.h"

#include "commands/text_cp437.h"

namespace kestrun::commands {

void CommandContext::out(std::string_view text) {
  outBytes(platform.commandConsole().localeText(text));
}

void CommandContext::outBytes(std::string_view bytes) {
  // After the first failed write nothing more is sent and the flag stays set, so a later write
  // that would succeed cannot hide the loss.
  if (outputFailed_) return;
  if (!platform.commandConsole().writeOutput(bytes)) outputFailed_ = true;
}

void CommandContext::error(std::string_view text) {
  platform.commandConsole().writeError(
      platform.commandConsole().localeText("kestrun " + command + ": " + std::string(text) + "\n"));
}

// With the folder "/srv/books" or "/srv/books/", RETADD.DAT becomes /srv/books/RETADD.DAT.
std::string CommandContext::bookPath(std::string_view file) const {
  if (booksFolder.empty()) return std::string(file);
  return booksFolder + (booksFolder.ends_with('/') ? "" : "/") + std::string(file);
}

int usageError(CommandContext& context, std::string_view problem, std::string_view line) {
  context.error(problem);
  context.error("usage: " + std::string(line) + " (see --help)");
  return kUsage;
}

bool findBooksFolder(CommandContext& context, const Arguments& parsed) {
  std::string problem = "--books: the name of a folder is needed";
  // value() does not check that the option is there, so has() must come first. An empty name
  // (--books=) is refused here because the platform is given "" when the option is absent and
  // could not tell the two apart.
  if (parsed.has("--books") && parsed.value("--books").empty()) {
    context.error(problem);
    return false;
  }
  if (context.platform.booksFolder(parsed.has("--books") ? parsed.value("--books") : "",
                                   context.booksFolder, problem)) {
    return true;
  }
  context.error(problem + "; nothing is done");
  return false;
}

Arguments parseArguments(const std::vector<std::string>& arguments,
                         const std::vector<CommandOption>& options) {
  Arguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is an ordinary argument, and so is everything after "--", even with a dash in
    // front.
    if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      parsed.positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      parsed.help = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const CommandOption* known = nullptr;
    for (const CommandOption& option : options) {
      if (option.name == name) known = &option;
    }
    if (known == nullptr) {
      parsed.error = "no option " + name;
      return parsed;
    }
    std::string value;
    if (known->takesValue) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // The next argument is the value whatever it looks like: in "--books --help" the folder is
        // "--help". Advancing i keeps it from being read again as an option.
        value = arguments[++i];
      } else {
        parsed.error = name + " needs a value";
        return parsed;
      }
    } else if (equals != std::string::npos) {
      parsed.error = name + " takes no value";
      return parsed;
    }
    // An option given twice keeps its last value.
    parsed.options[name] = value;
  }
  return parsed;
}

int positiveNumber(std::string_view text, int most) {
  // At most nine digits reach the loop, 999999999 at the largest, which a 32-bit int holds.
  // Leading zeros count towards the length: "007" is 7, but ten digits give 0 whatever their
  // value.
  if (text.empty() || text.size() > 9) return 0;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= most ? number : 0;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

const char* bookFileOf(std::string_view word) {
  if (word == "return") return "RETADD.DAT";
  if (word == "mailing") return "MAILADD.DAT";
  return nullptr;
}

std::string bookFailure(std::string_view name, ErrorCode code) {
  const std::string file(name);
  const std::string message(errorMessage(code));
  switch (code) {
    case ErrorCode::PermissionDenied:
      return file + ": " + message +
             ": another program is adding to the book (its lock was waited for 3 seconds), or "
             "the disk is write-protected";
    case ErrorCode::InputPastEndOfFile:
    case ErrorCode::OutOfStringSpace:
      return file + ": the program cannot load this book (\"" + message +
             "\"); kestrun check " + file + " tells why, kestrun check --repair " + file +
             " mends it";
    case ErrorCode::PathFileAccessError:
      return file + ": " + message + ": not a regular file, or one that may not be read or written";
    default:
      return file + ": " + message;
  }
}

std::string addressLines(const AddressRecord& record, std::string_view indent) {
  std::string text;
  for (const std::string& line : envelopeLines(record)) {
    text += indent;
    text += utf8FromCp437(line);
    text += '\n';
  }
  return text;
}

}  // namespace kestrun::commands
