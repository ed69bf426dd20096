// kestrun import FILE... --into return|mailing [--columns LIST] [--dry-run]

#include <algorithm>
#include <string>
#include <vector>

#include "books/book_file.h"
#include "commands/commands.h"
#include "commands/contact_address.h"
#include "commands/contacts.h"
#include "commands/text_cp437.h"
#include "common/program_end.h"

namespace kestrun::commands {

namespace {

constexpr std::string_view kHelp =
    "usage: kestrun import FILE... --into return|mailing [--columns LIST]\n"
    "                      [--dry-run] [--books DIR]\n"
    "Adds the contacts of vCard and CSV files to the return book (RETADD.DAT) or the\n"
    "mailing book (MAILADD.DAT) of the books folder, as the add form adds them, up\n"
    "to the ten a book holds. Text is put in the books' code page 437: letters with\n"
    "marks that it lacks become the nearest letter it has; a contact with any other\n"
    "character is not added. What is not added, and why, is listed on standard\n"
    "error; the exit status is 0 only when every contact went in.\n"
    "\n"
    "  --into BOOK      return or mailing\n"
    "  --columns LIST   the columns of a CSV file without a header row, in order\n"
    "                   (name,street,city,province,postal code; - skips one), or by\n"
    "                   the names of its header row (Nombre=name,Calle=street,...)\n"
    "  --dry-run        show what would be added, and add nothing\n";

struct Candidate {
  std::string file;
  int line = 0;
  std::string name;  // as the file gives it, UTF-8
  ContactAddress address;
};

std::string where(const Candidate& candidate) {
  return candidate.file + ":" + std::to_string(candidate.line) + ": " +
         (candidate.name.empty() ? std::string("(no name)") : candidate.name);
}

}  // namespace

int importCommand(CommandContext& context, const std::vector<std::string>& arguments) {
  const Arguments parsed = parseArguments(
      arguments, {{"--into", true}, {"--columns", true}, {"--dry-run", false}, kBooksOption});
  if (parsed.help) {
    context.out(std::string(kHelp) + std::string(kBooksHelp));
    return kDone;
  }
  std::string problem = parsed.error;
  // A null pointer means either that --into is absent or that its value names no book. The checks
  // below ask for the absent option first, so that each case gets its own message. Each check also
  // needs an empty problem, so only the first fault found is reported.
  const char* bookFile = parsed.has("--into") ? bookFileOf(parsed.value("--into")) : nullptr;
  if (problem.empty() && parsed.positional.empty()) problem = "no file to import";
  if (problem.empty() && !parsed.has("--into")) problem = "--into return or --into mailing is needed";
  if (problem.empty() && bookFile == nullptr) problem = "--into takes return or mailing";
  ColumnChoice columns;
  if (problem.empty() && parsed.has("--columns")) {
    std::string error;
    if (!parseColumns(parsed.value("--columns"), columns, error)) problem = "--columns: " + error;
  }
  if (!problem.empty()) {
    return usageError(context, problem, "kestrun import FILE... --into return|mailing");
  }
  // From here on bookFile is not null, since a null one has become a usage error above.
  if (!findBooksFolder(context, parsed)) return kNotAllDone;
  // The book in the books folder; the files as the command line names them.
  const std::string bookName = context.bookPath(bookFile);
  const bool dryRun = parsed.has("--dry-run");
  platform::FileSystem& files = context.platform.files();
  bool everything = true;

  // Every file is read before anything is added; a file that cannot be read gives nothing.
  std::vector<Candidate> candidates;
  for (const std::string& file : parsed.positional) {
    ContactsReading reading = readContacts(files, file, columns);
    for (const std::string& note : reading.notes) context.error(file + ": " + note);
    // An unreadable file gives up only its own contacts. The files after it are still read and
    // added, and the exit status tells of the loss.
    if (!reading.ok()) {
      context.error(file + (reading.errorLine > 0 ? ":" + std::to_string(reading.errorLine) : "") +
                    ": " + reading.error + "; nothing of it is added");
      everything = false;
      continue;
    }
    for (const Contact& contact : reading.contacts) {
      // A refusal is only carried along here. It is reported in the loop below, so that messages
      // about contacts come in the order of the files and their rows.
      candidates.push_back({file, contact.line, contact.name, addressOfContact(contact)});
    }
  }

  // The book gets a pointer into bookName, so bookName has to outlive it. The string_view makes
  // this a comparison of the text, where two plain pointers would be compared as addresses.
  AddressBook book{bookName.c_str(), bookFile == std::string_view("RETADD.DAT") ? 1 : 2};
  bool created = false;
  try {
    loadBook(files, book);
  } catch (const FatalError& error) {
    // A book file that does not exist yet is no failure here: the run goes on, and created changes
    // the wording of the heading. Any other error ends the command before anything is added.
    if (error.code != ErrorCode::FileNotFound) {
      context.error(bookFailure(bookName, error.code) + "; nothing is added");
      return kNotAllDone;
    }
    created = true;
  }

  // The addresses sit in slots 1 to count and slot 0 is passed over, so index 0 of inBook is
  // address number 1.
  std::vector<AddressRecord> inBook(book.slots.begin() + 1, book.slots.begin() + 1 + book.count);
  int count = book.count;
  std::string added;
  int addedCount = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& candidate = candidates[i];
    // Refuses one contact and lets the loop go on; a single refusal is enough to make the exit
    // status kNotAllDone.
    const auto refuse = [&](const std::string& why) {
      context.error(where(candidate) + ": not added: " + why);
      everything = false;
    };
    if (!candidate.address.refusal.empty()) {
      refuse(candidate.address.refusal);
      continue;
    }
    const AddressRecord& record = candidate.address.record;
    // Accepted records join inBook further down, so this finds repeats within the files as well as
    // addresses that were in the book before. With three addresses in the book, the first new one
    // lands at index 3, and a second copy of it is refused as number 4.
    const auto same = std::find(inBook.begin(), inBook.end(), record);
    if (same != inBook.end()) {
      refuse("the book holds the same address already, as number " +
             std::to_string(same - inBook.begin() + 1));
      continue;
    }
    // This comes after the search for repeats, so a contact that a full book holds already is
    // reported as a repeat. The loop does not stop here, because every contact left over gets its
    // own message.
    if (count >= 10) {
      refuse("the book is full (ten addresses)");
      continue;
    }
    if (!dryRun) {
      try {
        if (!appendAddress(files, book, record)) {
          // Another program brought the book to ten meanwhile.
          count = 10;
          refuse("the book is full (ten addresses)");
          continue;
        }
      } catch (const FatalError& error) {
        // A failed write ends the loop, and this one message speaks for the current contact and
        // the rest. What was added before it stays in the book and is still listed below.
        context.error(bookFailure(bookName, error.code) + "; " + where(candidate) +
                      " and the contacts after it are not added");
        everything = false;
        break;
      }
    }
    // A dry run counts as well, so it meets the limit where a real run would. With eight addresses
    // in the book and three new contacts, it lists numbers 9 and 10 and refuses the third.
    ++count;
    ++addedCount;
    inBook.push_back(record);
    // The name is converted back from the record, so the list shows it as the book has it. If
    // letters were replaced, the name as the file spells it follows in parentheses.
    added += "  " + std::to_string(count) + ". " + utf8FromCp437(record.name);
    if (candidate.address.transliterated) added += "  (" + candidate.name + ")";
    added += '\n';
  }

  std::string heading = bookName + ": ";
  if (dryRun) {
    heading += "would add " + plural(static_cast<std::size_t>(addedCount), "address", "addresses");
    if (created && addedCount > 0) heading += ", to a new file";
  } else {
    heading += plural(static_cast<std::size_t>(addedCount), "address", "addresses") + " added";
    if (created && addedCount > 0) heading += " to a new file";
  }
  // The heading is put together after the loop because its numbers are known only then. In a dry
  // run, count includes the addresses that would have been added.
  heading += "; " + std::to_string(count) + " of 10 in the book" + (addedCount > 0 ? ":" : "") + "\n";
  context.out(heading + added);
  return everything ? kDone : kNotAllDone;
}

}  // namespace kestrun::commands
