// kestrun check [--repair] [BOOK...], kestrun list [--format F] [return|mailing] and
// kestrun remove return|mailing N.

#include <string>
#include <vector>

#include "books/book_file.h"
#include "commands/address_formats.h"
#include "commands/book_check.h"
#include "commands/book_rewrite.h"
#include "commands/book_scan.h"
#include "commands/commands.h"
#include "commands/text_cp437.h"
#include "common/program_end.h"

namespace kestrun::commands {

namespace {

constexpr std::string_view kCheckHelp =
    "usage: kestrun check [--repair] [--books DIR | BOOK...]\n"
    "Reads each book as the program loads it and tells, line by line, what the\n"
    "program would do with it and what is not as the program writes books: line ends\n"
    "of LF alone, blank lines, UTF-8 text, a double quote that splits a field, more\n"
    "than ten addresses, a Ctrl-Z before the end, fields longer than the screens\n"
    "show. A BOOK is the path of a file; without one, RETADD.DAT and MAILADD.DAT of\n"
    "the books folder are read. The exit status is 0 when there is nothing to tell.\n"
    "\n"
    "  --repair         write each book again as the program writes books (CR LF,\n"
    "                   every field quoted, code page 437), keeping the addresses\n"
    "                   that load and, in BOOK.rest, the bytes after them; the old\n"
    "                   file is kept as BOOK.bak\n";

constexpr std::string_view kListHelp =
    "usage: kestrun list [--format text|csv|vcard] [--books DIR] [return|mailing]\n"
    "Prints the addresses of the books as the program loads them, numbered as the\n"
    "choose screen numbers them: both books, or the one named. Text is in the\n"
    "character set of the locale; CSV and vCard are in UTF-8, for kestrun import and\n"
    "other programs (they need the book named).\n"
    "\n";

constexpr std::string_view kRemoveHelp =
    "usage: kestrun remove [--books DIR] return|mailing N\n"
    "Takes address N (as kestrun list and the choose screen number it) out of the\n"
    "return book (RETADD.DAT) or the mailing book (MAILADD.DAT) of the books folder.\n"
    "The other lines keep their bytes; the old file is kept as BOOK.bak, and the new\n"
    "one replaces it in one step, under the book's lock.\n"
    "\n";

// The findings of a book on standard output, as NAME:LINE: text; true when there were none.
bool tellFindings(CommandContext& context, const std::string& name, const BookCheck& check) {
  // This comes before the findings because a book that could not be read may have an empty list of
  // them, and would pass below for one with nothing to tell.
  if (check.unreadable != ErrorCode::None) {
    std::string text = name + ": " + std::string(errorMessage(check.unreadable));
    if (check.unreadable == ErrorCode::FileNotFound) {
      text += ": the program stops with this when it loads the book (an empty file will do)";
    }
    context.out(text + "\n");
    return false;
  }
  for (const BookFinding& finding : check.findings) {
    context.out(name + ":" + (finding.line > 0 ? std::to_string(finding.line) + ":" : "") + " " +
                finding.text + "\n");
  }
  if (check.findings.empty()) {
    context.out(name + ": " + plural(check.loaded, "address", "addresses") +
                ", as the program writes its books\n");
    return true;
  }
  return false;
}

}  // namespace

// Each book goes through the same steps: the repair, when it is asked for, and then a fresh check
// of the file. A book whose repair fails does not keep the others from their turn; it leaves its
// mark in `clean`, which decides the exit status after the last book.
int checkCommand(CommandContext& context, const std::vector<std::string>& arguments) {
  const Arguments parsed = parseArguments(arguments, {{"--repair", false}, kBooksOption});
  if (parsed.help) {
    context.out(std::string(kCheckHelp) + std::string(kBooksHelp));
    return kDone;
  }
  constexpr std::string_view kLine = "kestrun check [--repair] [--books DIR | BOOK...]";
  if (!parsed.error.empty()) return usageError(context, parsed.error, kLine);
  // A BOOK is a path of its own; --books names the folder of the two books checked without one.
  if (parsed.has("--books") && !parsed.positional.empty()) {
    return usageError(context, "name the books, or their folder with --books, not both", kLine);
  }
  std::vector<std::string> books = parsed.positional;
  // findBooksFolder has to succeed before bookPath is asked for the two names; paths given as
  // arguments are taken as they stand and need no folder.
  if (books.empty()) {
    if (!findBooksFolder(context, parsed)) return kNotAllDone;
    books = {context.bookPath("RETADD.DAT"), context.bookPath("MAILADD.DAT")};
  }
  platform::FileSystem& files = context.platform.files();
  bool clean = true;
  for (const std::string& name : books) {
    if (parsed.has("--repair")) {
      try {
        // A result with `repaired` false prints nothing here; the check below then tells how the
        // book stands. After a repair the same check reads the new file, so whatever the repair
        // could not set right is still told and counts in the exit status.
        const BookRepair repair = repairBook(files, name);
        if (repair.repaired) {
          std::string text = name + ": written again with " +
                             plural(repair.kept, "address", "addresses") +
                             "; the old file is " + repair.backup;
          if (!repair.rest.empty()) text += "; the bytes after the addresses are in " + repair.rest;
          context.out(text + "\n");
          for (const std::string& note : repair.notes) context.out(name + ": " + note + "\n");
        }
      } catch (const FatalError& error) {
        // readWholeFile raises this code for a file above its limit, so the usual message about
        // string space would mislead here.
        if (error.code == ErrorCode::OutOfStringSpace) {
          context.error(name + ": larger than a book that is repaired (64 MiB); the book is not changed");
        } else {
          context.error(bookFailure(name, error.code) + "; the book is not changed");
        }
        clean = false;
        continue;
      }
    }
    // tellFindings has to stand on the left of &&: with `clean` first, the findings of the books
    // after the first unclean one would go unprinted.
    clean = tellFindings(context, name, checkBook(files, name)) && clean;
  }
  return clean ? kDone : kNotAllDone;
}

// The arguments are checked before a book is loaded, and the books are loaded before a line of
// them is printed, so a failure gives an error message and no half list.
int listCommand(CommandContext& context, const std::vector<std::string>& arguments) {
  const Arguments parsed = parseArguments(arguments, {{"--format", true}, kBooksOption});
  if (parsed.help) {
    context.out(std::string(kListHelp) + std::string(kBooksHelp));
    return kDone;
  }
  constexpr std::string_view kLine =
      "kestrun list [--format text|csv|vcard] [--books DIR] [return|mailing]";
  if (!parsed.error.empty()) return usageError(context, parsed.error, kLine);
  const std::string format = parsed.has("--format") ? parsed.value("--format") : "text";
  if (format != "text" && format != "csv" && format != "vcard") {
    return usageError(context, "--format takes text, csv or vcard", kLine);
  }
  if (parsed.positional.size() > 1 ||
      (parsed.positional.size() == 1 && bookFileOf(parsed.positional[0]) == nullptr)) {
    return usageError(context, "name one book: return or mailing", kLine);
  }
  // The CSV and vCard branches below write listed.front() and nothing else, so a second book would
  // be dropped without a word.
  if (format != "text" && parsed.positional.empty()) {
    return usageError(context, "--format " + format + " lists one book: name return or mailing",
                      kLine);
  }

  if (!findBooksFolder(context, parsed)) return kNotAllDone;
  // Loaded as the program loads them, the two tables sharing their room.
  Books books;
  // fileName is a bare pointer, so the full paths live in these two strings, which have to stay
  // unchanged until the last use of `books`. The paths are made from the file names that Books
  // starts with, so those must be read before the pointers are replaced.
  const std::string returnName = context.bookPath(books.returnBook.fileName);
  const std::string mailingName = context.bookPath(books.mailingBook.fileName);
  books.returnBook.fileName = returnName.c_str();
  books.mailingBook.fileName = mailingName.c_str();
  std::vector<AddressBook*> listed;
  if (parsed.positional.empty() || parsed.positional[0] == "return") listed.push_back(&books.returnBook);
  if (parsed.positional.empty() || parsed.positional[0] == "mailing") listed.push_back(&books.mailingBook);
  for (AddressBook* book : listed) {
    try {
      loadBook(context.platform.files(), *book);
    } catch (const FatalError& error) {
      context.error(bookFailure(book->fileName, error.code));
      return kNotAllDone;
    }
  }
  if (format == "csv") {
    context.outBytes(csvOfBook(*listed.front()));
    return kDone;
  }
  if (format == "vcard") {
    context.outBytes(vcardOfBook(*listed.front()));
    return kDone;
  }
  std::string text;
  for (const AddressBook* book : listed) {
    if (!text.empty()) text += '\n';
    text += std::string(book->fileName) + ", " +
            (book->isReturnBook() ? "return addresses" : "mailing addresses") + ": " +
            std::to_string(book->count) + "\n";
    // The slots are used from 1, so slot n is the address that the user knows as n, the number
    // that kestrun remove takes.
    for (int n = 1; n <= book->count; ++n) {
      const AddressRecord& record = book->slots[static_cast<std::size_t>(n)];
      const std::string lines = addressLines(record, "    ");
      // The number in the place of the first line's indent: " 1. ", "10. ".
      text += (n < 10 ? " " : "") + std::to_string(n) + ". " + lines.substr(4);
    }
  }
  context.out(text);
  return kDone;
}

// Finds the bytes of address N with scanBook and has replaceBook write the book without them. The
// other records are copied as bytes and not written anew from their fields, so their quoting,
// their line ends and whatever follows the tenth address come through unchanged.
int removeCommand(CommandContext& context, const std::vector<std::string>& arguments) {
  const Arguments parsed = parseArguments(arguments, {kBooksOption});
  if (parsed.help) {
    context.out(std::string(kRemoveHelp) + std::string(kBooksHelp));
    return kDone;
  }
  constexpr std::string_view kLine = "kestrun remove [--books DIR] return|mailing N";
  if (!parsed.error.empty()) return usageError(context, parsed.error, kLine);
  if (parsed.positional.size() != 2 || bookFileOf(parsed.positional[0]) == nullptr) {
    return usageError(context, "name the book (return or mailing) and the number of the address",
                      kLine);
  }
  const int number = positiveNumber(parsed.positional[1], 10);
  if (number == 0) return usageError(context, "the number of an address is 1 to 10", kLine);
  if (!findBooksFolder(context, parsed)) return kNotAllDone;
  const std::string name = context.bookPath(bookFileOf(parsed.positional[0]));
  platform::FileSystem& files = context.platform.files();
  try {
    // The lock is taken before the scan and held until the new file is in place, because the
    // offsets that the scan gives fit just these bytes: another writer in between could make them
    // point elsewhere.
    std::unique_ptr<platform::File> locked =
        openLockedBook(files, name, platform::OpenMode::ReadWrite);
    const BookScan scan = scanBook(*locked);
    // A book that would stop a load is refused outright, even when address N lies before the bad
    // place.
    if (scan.stop != ErrorCode::None) raiseFatal(scan.stop);
    if (static_cast<std::size_t>(number) > scan.loaded) {
      (void)locked->close();
      context.error(name + " holds " + plural(scan.loaded, "address", "addresses") +
                    ": there is no address " + std::to_string(number));
      return kNotAllDone;
    }
    const ScannedRecord& record = scan.records[static_cast<std::size_t>(number - 1)];
    const platform::Result<std::uint64_t> size = locked->size();
    if (!size.ok()) raiseFatal(size.error);
    // The bytes before the address and after it, as they are.
    const std::string backup = replaceBook(files, name, *locked, [&](platform::File& file) {
      // With address 2 at bytes 40 to 79 of a 120-byte book, `begin` is 40 and `end` 80: the first
      // copy takes bytes 0 to 39 and the second 80 to 119, so the new book has 80 bytes. When
      // nothing follows the address, the second range is empty and copyBytes writes nothing.
      copyBytes(*locked, 0, record.begin, file);
      copyBytes(*locked, record.end, size.value, file);
    });
    const ErrorCode closed = locked->close();
    if (closed != ErrorCode::None) raiseFatal(closed);
    // The program loads ten addresses at most, so an eleventh moves up into the room made: a book
    // of 12 has 10 - 1 + 1 = 10 left to load, a book of 4 has 3.
    context.out(name + ": address " + std::to_string(number) + " (" +
                utf8FromCp437(record.record.name) + ") taken out; " +
                plural(scan.loaded - 1 + (scan.records.size() > 10 ? 1 : 0), "address is",
                       "addresses are") +
                " left to load; the old file is " + backup + "\n");
  } catch (const FatalError& error) {
    context.error(bookFailure(name, error.code) + "; the book is not changed");
    return kNotAllDone;
  }
  return kDone;
}

}  // namespace kestrun::commands
