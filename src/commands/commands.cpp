/*
 * Finds a command by the first word of the command line in one table, which also supplies the
 * command lines of the program's --help. Each run gets a context of its own; when the command has
 * returned, the exit status is settled and the platform's finish() is called. A new row in the
 * table is enough for a command to be recognised, run and listed.
 */
#include "commands/commands.h"

namespace kestrun::commands {

namespace {

struct CommandEntry {
  std::string_view name;
  std::string_view synopsis;
  std::string_view summary;
  int (*run)(CommandContext&, const std::vector<std::string>&);
};

// mergeCommand has a third parameter, and its default does not carry over to a function pointer;
// this wrapper has the signature that run needs.
int runMerge(CommandContext& context, const std::vector<std::string>& arguments) {
  return mergeCommand(context, arguments);
}

constexpr CommandEntry kCommands[] = {
    {"import", "FILE... --into return|mailing",
     "add the contacts of vCard or CSV files to a book", importCommand},
    {"check", "[--repair] [BOOK...]", "tell what the program makes of a book, and mend it",
     checkCommand},
    {"list", "[--format text|csv|vcard] [return|mailing]", "print the addresses of the books",
     listCommand},
    {"remove", "return|mailing N", "take address N out of a book", removeCommand},
    {"merge", "FILE... [--return N] [--to TARGET] [--from K]",
     "print an envelope for every contact of the files", runMerge},
};

}  // namespace

bool isCommand(std::string_view name) {
  for (const CommandEntry& command : kCommands) {
    if (command.name == name) return true;
  }
  return false;
}

int runCommand(platform::CommandPlatform& platform, const std::vector<std::string>& arguments) {
  for (const CommandEntry& command : kCommands) {
    // With no arguments or an unknown name every row is passed over, and kUsage is returned
    // without a message.
    if (arguments.empty() || command.name != arguments.front()) continue;
    CommandContext context(platform, std::string(command.name));
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    int status = command.run(context, rest);
    // A failed write overrides the command's own status: even kDone becomes kNotAllDone, since the
    // output is incomplete.
    if (context.outputFailed()) {
      context.error("standard output could not be written");
      status = kNotAllDone;
    }
    // What the printer could not say in a message (a part of the program or a font that is not
    // installed) is told now.
    platform.finish();
    return status;
  }
  return kUsage;
}

std::string commandSummary() {
  std::string text;
  for (const CommandEntry& command : kCommands) {
    text += "  kestrun ";
    text += command.name;
    text += ' ';
    text += command.synopsis;
    text += "\n      ";
    text += command.summary;
    text += '\n';
  }
  text += "Each has a --help of its own; --books DIR takes the books from another folder.\n";
  return text;
}

}  // namespace kestrun::commands
