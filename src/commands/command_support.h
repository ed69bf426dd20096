#pragma once

// What the commands share: their arguments, their output in the user's character set, their
// messages on standard error, and the words for a book's failures.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "books/address_book.h"
#include "platform/platform.h"

namespace kestrun::commands {

// The exit statuses: everything done; something not done (each told on standard error);
// the command line not understood.
inline constexpr int kDone = 0;
inline constexpr int kNotAllDone = 1;
inline constexpr int kUsage = 2;

class CommandContext {
 public:
  CommandContext(platform::CommandPlatform& platform, std::string command)
      : platform(platform), command(std::move(command)) {}

  // Text in UTF-8 to standard output, in the user's character set.
  void out(std::string_view text);
  // Bytes to standard output as they are (CSV and vCard, always UTF-8).
  void outBytes(std::string_view bytes);
  // One line on standard error: "kestrun COMMAND: " and the text.
  void error(std::string_view text);

  // Standard output could not be written: the command has not done its work.
  bool outputFailed() const { return outputFailed_; }

  // A book named as return or mailing: its file in the books folder.
  std::string bookPath(std::string_view file) const;

  platform::CommandPlatform& platform;
  const std::string command;
  // The folder of the books named as return or mailing; empty for the current folder.
  std::string booksFolder;

 private:
  bool outputFailed_ = false;
};

struct CommandOption {
  std::string_view name;  // "--into"
  bool takesValue;
};

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;  // name to value ("" for a flag)
  bool help = false;
  std::string error;  // the command line is not understood: why
  bool has(std::string_view name) const { return options.contains(name); }
  const std::string& value(std::string_view name) const { return options.find(name)->second; }
};

// Options as --name VALUE or --name=VALUE, anywhere among the other arguments; "--" ends them.
Arguments parseArguments(const std::vector<std::string>& arguments,
                         const std::vector<CommandOption>& options);

// The option of the commands that name a book as return or mailing, and its lines in their
// --help.
inline constexpr CommandOption kBooksOption{"--books", true};
inline constexpr std::string_view kBooksHelp =
    "  --books DIR      the books in DIR; else in the folder that books = names in\n"
    "                   the settings file, else in the current folder, as the\n"
    "                   program finds them. The books of the desktop menu's runs:\n"
    "                   --books ~/.local/share/kestrun ($XDG_DATA_HOME/kestrun where\n"
    "                   that is set)\n";

// A command line that the command does not understand: the problem and the usage `line` on
// standard error; the exit status kUsage.
int usageError(CommandContext& context, std::string_view problem, std::string_view line);

// Finds the books folder as the program finds it: --books DIR, else the settings file's
// books =, else the current folder. False, told on standard error, when it is not a folder.
bool findBooksFolder(CommandContext& context, const Arguments& parsed);

// A whole number from 1 to `most`, or 0 when the text is none.
int positiveNumber(std::string_view text, int most);

// "1 address", "2 addresses".
std::string plural(std::size_t n, std::string_view one, std::string_view many);

// "return" or "mailing" as the book's file name; null for any other word.
const char* bookFileOf(std::string_view word);

// A book's failure as the user is told it: the file, the program's message, and what it means
// here.
std::string bookFailure(std::string_view name, ErrorCode code);

// An address as the envelope has it, four lines in UTF-8, each after `indent`.
std::string addressLines(const AddressRecord& record, std::string_view indent);

}  // namespace kestrun::commands
