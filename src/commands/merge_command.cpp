// kestrun merge FILE... [--return N] [--to TARGET] [--from K] [--columns LIST]

#include <cstdio>
#include <string>
#include <vector>

#include "books/book_file.h"
#include "commands/commands.h"
#include "commands/contact_address.h"
#include "commands/contacts.h"
#include "common/program_end.h"
#include "envelope/print_job.h"
#include "envelope/printer_channel.h"

namespace kestrun::commands {

namespace {

constexpr std::string_view kHelp =
    "usage: kestrun merge FILE... [--return N] [--to TARGET] [--from K]\n"
    "                     [--columns LIST] [--books DIR]\n"
    "Prints an envelope for every contact of vCard and CSV files (read as kestrun\n"
    "import reads them, with no limit of ten), each with return address N of the\n"
    "return book (RETADD.DAT of the books folder) and exactly the printer stream of\n"
    "menu choice 5, to the printer that the program uses. A run stops at the first\n"
    "printer failure and says how many envelopes were printed; it can be started\n"
    "again from an envelope with --from. To pdf:PATH the run is one PDF of every\n"
    "envelope, written once, at the end.\n"
    "\n"
    "  --return N       the return address: N of the return book (1 when not given;\n"
    "                   0 for none)\n"
    "  --to TARGET      the printer, in any form KESTRUN_LPT1 takes (pdf:PATH,\n"
    "                   file:PATH, socket://HOST, cups:QUEUE, ipp://..., a device),\n"
    "                   in place of it\n"
    "  --from K         start with envelope K (the first ones are not printed again)\n"
    "  --columns LIST   the columns of a CSV file, as for kestrun import\n";

constexpr std::uint64_t kProgressInterval = 100'000'000;  // nanoseconds between two updates

// One envelope to print. The file and line serve only the message that names the envelope at which
// a run failed.
struct Envelope {
  std::string file;
  int line = 0;
  AddressRecord address;
};

// The run's progress on standard error, one line written over and over.
class Progress {
 public:
  // Members are initialised in the order of their declaration, so console_ has to stay declared
  // before shown_ and start_, which call it. The clock starts here, which is why the object is
  // made just before the printing loop.
  Progress(platform::CommandPlatform& platform, int first, int last)
      : console_(platform.commandConsole()),
        shown_(console_.errorIsTerminal()),
        first_(first),
        last_(last),
        start_(console_.nowNanoseconds()) {}

  // Takes the number of the envelope just printed and estimates the time left from the average so
  // far. Nothing is written if standard error is not a terminal.
  void done(int number) {
    if (!shown_) return;
    const std::uint64_t now = console_.nowNanoseconds();
    // The last envelope is shown however soon it follows the one before, so the line does not stop
    // short of the end.
    if (number != last_ && now - lastShown_ < kProgressInterval) return;
    lastShown_ = now;
    // Counts from the first envelope of this run, since those skipped by --from took no time; it
    // is at least 1, so the division below is sound. With first 5, last 10 and envelope 8 done
    // after six seconds, four are done at 1.5 seconds each and two are left, which shows as 0:03.
    const int done = number - first_ + 1;
    const int left = last_ - number;
    const double perEnvelope = static_cast<double>(now - start_) / done;
    const auto seconds = static_cast<long>(perEnvelope * left / 1e9 + 0.5);
    char line[160];
    // The carriage return goes back over the line before. The blank at the end covers the
    // character left over when the time loses a digit, as from 10:00 to 9:59.
    std::snprintf(line, sizeof line, "\rkestrun merge: envelope %d of %d, %ld:%02ld left ", number,
                  last_, seconds / 60, seconds % 60);
    console_.writeError(line);
    written_ = true;
  }
  // Takes the line away again, before the last messages.
  void clear() {
    // If no progress line was written there is nothing to take away, so redirected output gets no
    // carriage returns or blanks.
    if (!written_) return;
    console_.writeError("\r" + std::string(60, ' ') + "\r");
    written_ = false;
  }

 private:
  platform::CommandConsole& console_;
  bool shown_;
  int first_;
  int last_;
  std::uint64_t start_;
  std::uint64_t lastShown_ = 0;
  bool written_ = false;
};

int usage(CommandContext& context, const std::string& problem) {
  return usageError(context, problem,
                    "kestrun merge FILE... [--return N] [--to TARGET] [--from K]");
}

}  // namespace

int mergeCommand(CommandContext& context, const std::vector<std::string>& arguments,
                 const EnvelopeObserver& observer) {
  const Arguments parsed = parseArguments(
      arguments,
      {{"--return", true}, {"--to", true}, {"--from", true}, {"--columns", true}, kBooksOption});
  if (parsed.help) {
    context.out(std::string(kHelp) + std::string(kBooksHelp));
    return kDone;
  }
  if (!parsed.error.empty()) return usage(context, parsed.error);
  if (parsed.positional.empty()) return usage(context, "no file of addresses");
  int returnNumber = 1;
  if (parsed.has("--return")) {
    // positiveNumber gives 0 for text it does not accept, but here 0 is also a valid choice. So
    // "0" is recognised by its text first, and a 0 from any other text is an error.
    returnNumber = parsed.value("--return") == "0" ? 0 : positiveNumber(parsed.value("--return"), 10);
    if (returnNumber == 0 && parsed.value("--return") != "0") {
      return usage(context, "--return takes the number of a return address, 0 to 10");
    }
  }
  int from = 1;
  if (parsed.has("--from")) {
    // Only the form of the number is checked here. Whether there is such an envelope is known once
    // all the files are read.
    from = positiveNumber(parsed.value("--from"), 1'000'000'000);
    if (from == 0) return usage(context, "--from takes the number of an envelope, from 1");
  }
  ColumnChoice columns;
  if (parsed.has("--columns")) {
    std::string error;
    if (!parseColumns(parsed.value("--columns"), columns, error)) {
      return usage(context, "--columns: " + error);
    }
  }
  platform::CommandPlatform& platform = context.platform;

  // Every file is read and every address made before the first envelope: a file that cannot
  // be read stops the run before anything is printed.
  std::vector<Envelope> envelopes;
  bool everything = true;
  for (const std::string& file : parsed.positional) {
    ContactsReading reading = readContacts(platform.files(), file, columns);
    for (const std::string& note : reading.notes) context.error(file + ": " + note);
    if (!reading.ok()) {
      context.error(file + (reading.errorLine > 0 ? ":" + std::to_string(reading.errorLine) : "") +
                    ": " + reading.error + "; nothing is printed");
      return kNotAllDone;
    }
    for (const Contact& contact : reading.contacts) {
      const ContactAddress address = addressOfContact(contact);
      if (!address.refusal.empty()) {
        context.error(file + ":" + std::to_string(contact.line) + ": " +
                      (contact.name.empty() ? std::string("(no name)") : contact.name) +
                      ": no envelope: " + address.refusal);
        // A contact without a usable address does not stop the run and gets no envelope number. If
        // the second of three contacts is refused, the third is envelope 2, and --from counts in
        // the same way.
        everything = false;
        continue;
      }
      envelopes.push_back({file, contact.line, address.record});
    }
  }
  // Envelopes are numbered from 1 across all files in command line order, and envelope K is at
  // index K - 1. A number given to --from therefore means the same envelope only with the same
  // files in the same order.
  const int last = static_cast<int>(envelopes.size());
  if (last == 0) {
    context.error("no address to print");
    return kNotAllDone;
  }
  if (from > last) {
    return usage(context, "--from " + std::to_string(from) + ": the files give " +
                              std::to_string(last) + " envelopes");
  }

  if (!findBooksFolder(context, parsed)) return kNotAllDone;
  Books books;
  // The book's own file name is read for the path before the next line replaces it. The book then
  // holds a pointer into returnName, which has to live as long as books.
  const std::string returnName = context.bookPath(books.returnBook.fileName);
  books.returnBook.fileName = returnName.c_str();
  try {
    loadBook(platform.files(), books.returnBook);
  } catch (const FatalError& error) {
    // A missing return book ends the run as any other failure does, where import goes on with a
    // new file.
    context.error(bookFailure(books.returnBook.fileName, error.code) + "; nothing is printed");
    return kNotAllDone;
  }
  // Number 0, for no return address, passes this check whatever the book holds.
  if (returnNumber > books.returnBook.count) {
    context.error(std::string(books.returnBook.fileName) + " holds " +
                  plural(static_cast<std::size_t>(books.returnBook.count), "return address",
                         "return addresses") +
                  ": there is no number " + std::to_string(returnNumber) +
                  " (--return 0 prints none)");
    return kNotAllDone;
  }
  books.returnChoice = static_cast<float>(returnNumber);
  // Stays at 1 for the whole run: the loop puts each address in turn into slot 1 of the mailing
  // book in memory. The mailing book's file is neither read nor written.
  books.mailingChoice = 1;

  platform::PrinterPort& port = platform.printer();
  if (parsed.has("--to")) {
    // The target is set before the channel is made on the port and before anything is printed, so
    // a bad target costs no envelope.
    const ErrorCode chosen = port.setTarget(parsed.value("--to"));
    if (chosen != ErrorCode::None) {
      context.error("--to " + parsed.value("--to") + ": " + std::string(errorMessage(chosen)));
      return kNotAllDone;
    }
  }
  // Announces the run before its first envelope and pairs with endRun after the last one.
  port.writeRunAtEnd();
  PrinterChannel printer(port);
  Progress progress(platform, from, last);
  // Declared outside the try block because the handler tells from it how far the run came.
  int number = from;
  try {
    for (; number <= last; ++number) {
      books.mailingBook.slots[1] = envelopes[static_cast<std::size_t>(number - 1)].address;
      printEnvelope(printer, books);
      progress.done(number);
      if (observer) observer(number, last);
    }
    // A failure at the end is raised like one in the loop, so that one handler serves both. By
    // then number is last + 1, which is how the handler tells them apart.
    const ErrorCode ended = port.endRun();
    if (ended != ErrorCode::None) raiseFatal(ended);
  } catch (const FatalError& error) {
    // The progress line goes first, or the error message would begin in the middle of it.
    progress.clear();
    printer.close();
    const std::string message(errorMessage(error.code));
    if (number > last) {
      // The target writes the run at its end (a PDF): none of it is printed.
      context.error("the printer failed at the end of the run: " + message +
                    "; none of its envelopes is printed");
    } else {
      // The failed envelope is counted as not printed. A run from 5 that fails at 8 reports three
      // envelopes printed and advises --from 8, the number to begin with again.
      const Envelope& failed = envelopes[static_cast<std::size_t>(number - 1)];
      context.error("envelope " + std::to_string(number) + " of " + std::to_string(last) + " (" +
                    failed.file + ":" + std::to_string(failed.line) + "): " + message + "; " +
                    plural(static_cast<std::size_t>(number - from), "envelope", "envelopes") +
                    " printed before it; go on with --from " + std::to_string(number));
    }
    return kNotAllDone;
  }
  progress.clear();
  printer.close();
  context.out(plural(static_cast<std::size_t>(last - from + 1), "envelope", "envelopes") +
              " printed\n");
  // Contacts refused while reading make the status kNotAllDone even though every envelope was
  // printed.
  return everything ? kDone : kNotAllDone;
}

}  // namespace kestrun::commands
