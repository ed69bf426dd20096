#pragma once

// The commands beside the program, `kestrun COMMAND ...`: they work on the books and print
// lists without opening the screens.
//   import FILE... --into return|mailing   contacts (vCard, CSV) added to a book
//   check [--repair] [BOOK...]              what the program makes of a book, and its repair
//   list [--format F] [return|mailing]      the addresses of the books
//   remove return|mailing N                 one address taken out of a book
//   merge FILE... [--return N] [--to T]     an envelope for every contact of the files

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_support.h"
#include "platform/platform.h"

namespace kestrun::commands {

bool isCommand(std::string_view name);

// Runs the command named by arguments[0] with the rest; gives the exit status.
int runCommand(platform::CommandPlatform& platform, const std::vector<std::string>& arguments);

// The commands, a line each, for the program's own --help.
std::string commandSummary();

int importCommand(CommandContext& context, const std::vector<std::string>& arguments);
int checkCommand(CommandContext& context, const std::vector<std::string>& arguments);
int listCommand(CommandContext& context, const std::vector<std::string>& arguments);
int removeCommand(CommandContext& context, const std::vector<std::string>& arguments);

// Called after each envelope of a merge has gone to the printer, with its number and the
// number of the last one.
using EnvelopeObserver = std::function<void(int number, int last)>;
int mergeCommand(CommandContext& context, const std::vector<std::string>& arguments,
                 const EnvelopeObserver& observer = {});

}  // namespace kestrun::commands
