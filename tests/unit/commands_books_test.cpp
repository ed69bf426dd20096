// The commands on the books, on the in-memory machine: check on broken books and their repair,
// list and its round trips through import, import into a book (the ten, refusals, faults), and
// remove, also while another program adds an address.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "books/book_file.h"
#include "commands/book_check.h"
#include "commands/commands.h"
#include "common/program_end.h"
#include "platform/memory/memory_platform.h"

namespace kestrun::commands {
namespace {

using platform::MemoryPlatform;
using namespace std::string_literals;

// What one command left behind. In these tests status 0 means done, 1 means trouble found or work
// not done in full, and 2 means a command line that was refused.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Both outputs are cleared first, so an outcome holds the text of this one command. The files on
// the machine stay as they are, which lets a test run several commands in a row on the same books.
Outcome run(MemoryPlatform& machine, const std::vector<std::string>& arguments) {
  machine.commands.output.clear();
  machine.commands.error.clear();
  const int status = runCommand(machine, arguments);
  return {status, machine.commands.output, machine.commands.error};
}

// Builds a line the way the program writes it, but pastes the fields in as they are. A quote
// inside a name therefore gives a broken line, which the check tests make use of.
std::string line(const std::string& name, const std::string& street = "1 Elm Row",
                 const std::string& city = "Tarrow", const std::string& province = "ON",
                 const std::string& code = "K0A 1B0") {
  return "\"" + name + "\",\"" + street + "\",\"" + city + "\",\"" + province + "\",\"" + code +
         "\"\r\n";
}

// The names count from 1, so "Name 3" is also address 3 of the book until something is removed
// before it.
std::string linesOf(int n, const std::string& tag = "Name") {
  std::string bytes;
  for (int i = 1; i <= n; ++i) bytes += line(tag + " " + std::to_string(i));
  return bytes;
}

// Loads a book under number 1 for the return book and 2 for the mailing book. A book that cannot
// be loaded ends in a FatalError, which loads() below turns into false.
AddressBook loaded(platform::MemoryFileSystem& files, const char* name) {
  AddressBook book{name, std::string_view(name) == "RETADD.DAT" ? 1 : 2};
  loadBook(files, book);
  return book;
}

bool loads(platform::MemoryFileSystem& files, const char* name) {
  try {
    (void)loaded(files, name);
    return true;
  } catch (const FatalError&) {
    return false;
  }
}

// --- check and --repair ----------------------------------------------------------------------

struct BrokenBook {
  const char* what;
  // Text typed here as UTF-8 reaches the check as raw bytes. The é of José is the two bytes C3 A9,
  // which code page 437 shows as ├⌐, and that is what the expected message quotes.
  std::string bytes;
  std::vector<std::pair<int, std::string>> told;  // line, a piece of what is told there
  // What the repair keeps as it is, and check still tells afterwards ("" when nothing).
  std::string stays = "";
};

// Each book goes through four steps: check must tell the expected findings, the repair must write
// the book again and keep the old bytes as .bak, the result must load, and a second check must
// find nothing or just the part named in stays.
TEST(CheckBooks, EachBrokenBookIsToldByLineAndRepairedToLoadCleanly) {
  const std::string two = line("Ada Hill") + line("Bo Tran");
  std::string lf = two;
  // Each round turns one CR LF into a bare LF, so the search finds one pair fewer every time and
  // the loop ends.
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
  std::string twelve = linesOf(12);
  // clang-format off
  const std::vector<BrokenBook> books{
      {"LF line ends and a last newline", lf,
       {{1, "a line feed alone"}, {2, "a line feed alone"},
        {2, "loading the book stops with \"Input past end of file\""}}},
      {"a blank last line", two + "\r\n", {{3, "after the last address"}}},
      {"a blank line in the middle", line("Ada Hill") + "\r\n" + line("Bo Tran"),
       {{2, "a blank line: the program reads it as an empty field"}}},
      {"UTF-8 text", line("José Ñandú"),
       {{1, "UTF-8 text: \"José Ñandú\" shows and prints as \"Jos├⌐ ├æand├║\""}}},
      {"a double quote splitting a field", line("Ada \"Red\" Hill") + line("Bo Tran"),
       {{1, "a double quote inside a field: the field ends at it as \"Ada \""}}},
      {"twelve addresses", twelve, {{11, "an eleventh address: the program loads the first ten; "
                                         "this one and the 1 after it"}}},
      {"a Ctrl-Z before the end", line("Ada Hill") + "\x1a" + std::string(200, ' ') + line("Bo"),
       {{2, "a Ctrl-Z (byte 26): the program reads nothing after it"},
        {2, "an address added later goes to the end of the file"}}},
      {"no line end after the last line", line("Ada Hill") + line("Bo").substr(0, line("Bo").size() - 2),
       {{2, "no line end after the last line"}}},
      {"fields without quotes, blanks around them", "Ada Hill, 1 Elm Row ,Tarrow,ON,K0A 1B0\r\n"
       " \"Bo\" ,\"2 Elm\",\"Tarrow\",\"ON\",\"K0A\"\r\n",
       {{1, "a field without double quotes"}, {2, "blanks before a field"}, {2, "blanks after a field"}}},
      {"the last address cut short", two + "\"Cy Moss\",\"3 Elm Row\",\"Tarrow\"\r\n",
       {{3, "ends after 3 of its five fields"}}},
      {"NUL bytes", "\"Ada\0 Hill\",\"1\",\"T\",\"ON\",\"K\"\r\n"s,
       {{1, "a NUL byte, which the program drops"}}},
      {"a name too long for the choose screen", line(std::string(40, 'n')),
       {{1, "the name is 40 characters, more than the 35 that fit"}}, "the name is 40 characters"},
      {"a form feed in a field", line("Ada\x0cHill"), {{1, "a control byte 12 in the name: a byte 12 ejects"}},
       "a control byte 12"},
  };
  // clang-format on
  for (const BrokenBook& book : books) {
    SCOPED_TRACE(book.what);
    MemoryPlatform machine;
    // Put under the mailing book's name, because the room for a name depends on the kind of book:
    // 40 characters are too many here but would fit in the return book.
    machine.fileSystem.put("MAILADD.DAT", book.bytes);
    const Outcome checked = run(machine, {"check", "MAILADD.DAT"});
    EXPECT_EQ(checked.status, 1);
    for (const auto& [at, text] : book.told) {
      const std::string expected = "MAILADD.DAT:" + std::to_string(at) + ": ";
      bool found = false;
      // One line of the book can have several findings, so every output line with this prefix is
      // searched for the text, not just the first. When the last output line has no newline, end
      // is npos and the next search stops the loop.
      for (std::size_t from = 0; (from = checked.out.find(expected, from)) != std::string::npos;) {
        const std::size_t end = checked.out.find('\n', from);
        found = found || checked.out.substr(from, end - from).find(text) != std::string::npos;
        from = end;
      }
      EXPECT_TRUE(found) << "line " << at << ": " << text << "\n" << checked.out;
    }

    const Outcome repaired = run(machine, {"check", "--repair", "MAILADD.DAT"});
    EXPECT_NE(repaired.out.find("MAILADD.DAT: written again with"), std::string::npos)
        << repaired.out << repaired.err;
    // The backup must hold the bytes from before the repair, since the repair may drop or change
    // some of them.
    EXPECT_EQ(machine.fileSystem.contents("MAILADD.DAT.bak"), book.bytes);
    EXPECT_TRUE(loads(machine.fileSystem, "MAILADD.DAT"));
    const Outcome after = run(machine, {"check", "MAILADD.DAT"});
    // A name that is too long or a form feed in a field is reported but not altered by the repair,
    // so the second check still returns 1 for those books.
    if (book.stays.empty()) {
      EXPECT_EQ(after.status, 0) << after.out;
      EXPECT_NE(after.out.find("as the program writes its books"), std::string::npos);
    } else {
      EXPECT_EQ(after.status, 1);
      EXPECT_NE(after.out.find(book.stays), std::string::npos) << after.out;
    }
  }
}

TEST(CheckBooks, BooksAsTheProgramWritesThemHaveNothingToTell) {
  // An empty book, a full one, one closed by a byte 26 and one that is just a byte 26 are all
  // normal. A byte 26 counts as a finding when other bytes follow it, not when it ends the file.
  for (const std::string& bytes : {std::string(), linesOf(10), linesOf(3) + "\x1a", std::string("\x1a")}) {
    SCOPED_TRACE(bytes);
    MemoryPlatform machine;
    machine.fileSystem.put("RETADD.DAT", bytes);
    // A check without a name goes through both books, so the other one has to be there and in
    // order for status 0.
    machine.fileSystem.put("MAILADD.DAT", line("Ada Hill"));
    const Outcome checked = run(machine, {"check"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("MAILADD.DAT: 1 address, as the program writes its books"),
              std::string::npos);
    // Nothing to repair: nothing is written.
    const int renames = machine.fileSystem.renames;
    EXPECT_EQ(run(machine, {"check", "--repair", "RETADD.DAT"}).status, 0);
    // The new book and the backup come into place by renames, so an unchanged count shows that
    // neither was written.
    EXPECT_EQ(machine.fileSystem.renames, renames);
    EXPECT_FALSE(machine.fileSystem.exists("RETADD.DAT.bak"));
  }
}

TEST(CheckBooks, TheScreensRoomDependsOnTheBook) {
  // A name of 40 fits on the return side of the choose screen (75), not on the mailing side.
  const std::string bytes = line(std::string(40, 'n'), std::string(60, 's'));
  // The 40-character name is within the 75 of the return side, and the 60-character street raises
  // no finding there either.
  EXPECT_EQ(checkBookBytes(bytes, BookKind::Return).findings.size(), 0u);
  const BookCheck mailing = checkBookBytes(bytes, BookKind::Mailing);
  // An ASSERT, because the next line reads findings[1]. The first finding is for the name and the
  // second for the street, whose 51 characters run from column 30 to column 80.
  ASSERT_EQ(mailing.findings.size(), 2u);
  EXPECT_NE(mailing.findings[1].text.find("the street is 60 characters, more than the 51 that fit "
                                          "from column 30 of the preview"),
            std::string::npos);
  // The kind comes from the file name alone: the folder before it and the case of the letters do
  // not matter.
  EXPECT_EQ(bookKindOf("old/retadd.dat"), BookKind::Return);
}

TEST(CheckBooks, RepairKeepsTheRestBesideTheBook) {
  MemoryPlatform machine;
  // The literal is split after the byte 26 because the a and f of "after" are hex digits and would
  // be read as part of the escape.
  const std::string bytes = linesOf(11) + "\"Cut\",\"short\"\r\n\x1a" "after";
  machine.fileSystem.put("RETADD.DAT", bytes);
  // The name the repair would choose first is taken, so it has to go on to .rest.2 and not write
  // over bytes saved earlier.
  machine.fileSystem.put("RETADD.DAT.rest", "an older rest");
  const Outcome repaired = run(machine, {"check", "--repair", "RETADD.DAT"});
  // Moving bytes to the rest file still counts as a full repair: they are kept, and the book that
  // remains holds ten whole addresses.
  EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
  EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT"), linesOf(10));
  // The eleventh address, the one cut short and the bytes after the Ctrl-Z; an older rest stays.
  EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT.rest.2"),
            line("Name 11") + "\"Cut\",\"short\"\r\n\x1a" "after");
  EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT.rest"), "an older rest");
  EXPECT_NE(repaired.out.find("the bytes after the addresses are in RETADD.DAT.rest.2"),
            std::string::npos);
}

TEST(CheckBooks, RepairPutsUtf8InCodePage437AndNamesWhatHasNoPlace) {
  MemoryPlatform machine;
  machine.fileSystem.put("MAILADD.DAT", line("José 王", "Çà et là"));
  const Outcome repaired = run(machine, {"check", "--repair", "MAILADD.DAT"});
  // The é becomes the single byte 82, Ç becomes 80 and à becomes 85. The character without a place
  // in the code page becomes one question mark, not one for each of its three UTF-8 bytes.
  EXPECT_EQ(machine.fileSystem.contents("MAILADD.DAT"),
            line("Jos\x82 ?", "\x80\x85 et l\x85"));
  EXPECT_NE(repaired.out.find("address 1: the name held U+738B 王, which code page 437 has no "
                              "place for; it is now ?"),
            std::string::npos)
      << repaired.out;
}

TEST(CheckBooks, AFailedRepairLeavesTheBookAsItWas) {
  const std::string bytes = line("José");
  // The four faults strike at different stages: taking the lock, creating the new file beside the
  // book, writing it, and renaming it. The book has to survive each of them.
  for (int fault = 0; fault < 4; ++fault) {
    SCOPED_TRACE(fault);
    MemoryPlatform machine;
    machine.fileSystem.put("MAILADD.DAT", bytes);
    platform::MemoryFileSystem& files = machine.fileSystem;
    if (fault == 0) files.file("MAILADD.DAT").lockedByOther = true;
    if (fault == 1) files.createBesideFault = ErrorCode::TooManyFiles;
    // The repaired line needs 44 bytes, so the space runs out while the new file is being written.
    if (fault == 2) files.freeSpace = 3;
    if (fault == 3) {
      // The backup is renamed, the book is not.
      files.renameFault = ErrorCode::DeviceIOError;
      // One rename is let through and the next one fails, which stops the repair between its two
      // renames.
      files.renamesBeforeFault = 1;
    }
    const Outcome repaired = run(machine, {"check", "--repair", "MAILADD.DAT"});
    EXPECT_EQ(repaired.status, 1);
    EXPECT_NE(repaired.err.find("the book is not changed"), std::string::npos) << repaired.err;
    EXPECT_EQ(files.contents("MAILADD.DAT"), bytes);
    // A half-written temporary file must be removed on failure, or it would stay in the folder
    // beside the book.
    for (const std::string& name : files.names()) EXPECT_EQ(name.find(".tmp"), std::string::npos);
    EXPECT_EQ(files.openNow, 0);
  }
}

TEST(CheckBooks, AMissingBookIsTold) {
  MemoryPlatform machine;
  // The return book is there and empty, which is in order, so status 1 comes from the missing
  // mailing book alone.
  machine.fileSystem.put("RETADD.DAT", "");
  const Outcome checked = run(machine, {"check"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("MAILADD.DAT: File not found: the program stops with this"),
            std::string::npos);
}

// --- list --------------------------------------------------------------------------------------

TEST(ListBooks, NumberedAsTheChooseScreenInTheLocalesSet) {
  MemoryPlatform machine;
  machine.fileSystem.put("RETADD.DAT", line("Ada Hill", "12 Fern Row", "Port Alder", "BC", "V0N"));
  // The tenth name is stored in code page 437: 82 is é, A5 is Ñ and A3 is ú. The literal is split
  // after A5 because the a that follows is a hex digit and would join the escape.
  machine.fileSystem.put("MAILADD.DAT", linesOf(9) + line("Jos\x82 \xA5" "and\xA3"));
  Outcome listed = run(machine, {"list"});
  EXPECT_EQ(listed.status, 0);
  // Takes the text up to the mailing book's heading, so the return book's part is compared in
  // full, with its blank line at the end. The number is set to two places, which keeps " 1." in
  // line with "10.".
  EXPECT_EQ(listed.out.substr(0, listed.out.find("MAILADD")),
            "RETADD.DAT, return addresses: 1\n"
            " 1. Ada Hill\n    12 Fern Row\n    Port Alder BC\n    V0N\n\n");
  EXPECT_NE(listed.out.find("10. José Ñandú\n    1 Elm Row\n"), std::string::npos) << listed.out;

  machine.commands.asciiLocale = true;
  listed = run(machine, {"list", "mailing"});
  // Each character that ASCII lacks becomes one question mark, although in UTF-8 it would take two
  // bytes.
  EXPECT_NE(listed.out.find("10. Jos? ?and?\n"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("RETADD"), std::string::npos);
  // CSV and vCard stay UTF-8.
  EXPECT_NE(run(machine, {"list", "--format", "csv", "mailing"}).out.find("José Ñandú"),
            std::string::npos);
}

TEST(ListBooks, CsvAndVcardImportBackToTheSameBytes) {
  // The fields are chosen to strain both formats: commas for CSV, semicolons and a backslash for
  // vCard, a control byte and box-drawing bytes for the conversion to UTF-8 and back, blanks at
  // both ends, empty fields, and a name longer than the 75 octets at which vCard lines are folded.
  const std::string book = line("José Ñandú", "12, Rue Cartier", "Lac-Brome", "QC", "J0E 1V0") +
                           line("Ann; \\Semi", "\x01\xC9\xCD\xBB box", "a,b;c", "", "  padded  ") +
                           line(std::string(100, 'w'), "Flat 2, 9 Bay St", "", "NS", "B0V");
  for (const char* format : {"csv", "vcard"}) {
    SCOPED_TRACE(format);
    MemoryPlatform machine;
    machine.fileSystem.put("MAILADD.DAT", book);
    const Outcome listed = run(machine, {"list", "--format", format, "mailing"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The file name has no ending, so import has to tell CSV from vCard by the contents.
    machine.fileSystem.put("contacts", listed.out);
    // The contacts go into the other book, which is empty. In the book they came from, they would
    // be refused as addresses it already holds.
    machine.fileSystem.put("RETADD.DAT", "");
    const Outcome imported = run(machine, {"import", "contacts", "--into", "return"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT"), book);
  }
}

// These are refused with status 2 and the usage of the command concerned. Number 11 belongs here
// because no book can hold it, while a number up to ten that the book happens to lack is status 1,
// as the remove tests show.
TEST(ListBooks, BadCommandLinesAreUsageErrors) {
  MemoryPlatform machine;
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"list", "both"},
                                             {"list", "--format", "pdf"},
                                             {"list", "--format", "csv"},
                                             {"list", "--colour"},
                                             {"remove", "mailing"},
                                             {"remove", "mailing", "11"},
                                             {"import", "a.vcf"},
                                             {"import", "--into", "mailing"},
                                             {"import", "a.vcf", "--into", "both"},
                                             {"merge"},
                                             {"merge", "a.vcf", "--return", "x"}}) {
    const Outcome outcome = run(machine, arguments);
    EXPECT_EQ(outcome.status, 2) << arguments.back();
    EXPECT_NE(outcome.err.find("usage: kestrun " + arguments.front()), std::string::npos);
  }
  for (const char* command : {"import", "check", "list", "remove", "merge"}) {
    const Outcome help = run(machine, {command, "--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match at the very start only, so this tests that the
    // help begins with the usage line.
    EXPECT_EQ(help.out.rfind(std::string("usage: kestrun ") + command, 0), 0u);
    // Each tells of --books, within a terminal's 80 columns.
    EXPECT_NE(help.out.find("  --books DIR "), std::string::npos) << command;
    for (std::size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      // At most 79 characters leave the last column of an 80-column terminal free.
      EXPECT_LE(end - start, 79u) << help.out.substr(start, end - start);
    }
  }
}

// --- the books folder --------------------------------------------------------------------------

TEST(BooksFolder, BooksNamedByTheirKindAreInTheBooksFolderAndFilesWhereTheyAre) {
  // The settings file's folder, or --books over it; the books of the current folder stay.
  for (const bool fromSettings : {true, false}) {
    SCOPED_TRACE(fromSettings);
    MemoryPlatform machine;
    std::vector<std::string> books;
    if (fromSettings) {
      machine.booksSetting = "home/books";
    } else {
      // The settings name another folder here, so the test fails if --books does not win over
      // them.
      machine.booksSetting = "elsewhere";
      // The closing slash must not be doubled: the file names expected below are the same for both
      // rounds.
      books = {"--books", "home/books/"};
    }
    // Adds the --books pair after the command's own arguments, or nothing when the folder comes
    // from the settings, so both rounds run the same commands.
    const auto command = [&](std::vector<std::string> arguments) {
      arguments.insert(arguments.end(), books.begin(), books.end());
      return run(machine, arguments);
    };
    // Books of the same names in the current folder. If a command used them by mistake, "Here"
    // would show in its output or their bytes would change.
    machine.fileSystem.put("RETADD.DAT", line("Here"));
    machine.fileSystem.put("MAILADD.DAT", line("Here"));
    machine.fileSystem.put("home/books/RETADD.DAT", line("Ada Hill"));
    machine.fileSystem.put("home/books/MAILADD.DAT", line("Bo Tran") + line("Cy Moss"));
    machine.fileSystem.put("a.csv", "Name,Street,City\r\nAnn,1 A St,Ajax\r\n");

    const Outcome listed = command({"list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("home/books/RETADD.DAT, return addresses: 1\n 1. Ada Hill\n", 0),
              0u)
        << listed.out;
    EXPECT_EQ(listed.out.find("Here"), std::string::npos);

    // The contacts file is looked for in the current folder while the book is taken from the books
    // folder. Two addresses and one new one make the 3 of 10.
    const Outcome imported = command({"import", "a.csv", "--into", "mailing"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out.rfind("home/books/MAILADD.DAT: 1 address added; 3 of 10", 0), 0u)
        << imported.out;
    const Outcome removed = command({"remove", "mailing", "1"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    // Bo Tran was number 1 and is gone. Ann stands last, with an empty province and code because
    // the CSV file has no columns for them.
    EXPECT_EQ(machine.fileSystem.contents("home/books/MAILADD.DAT"),
              line("Cy Moss") + line("Ann", "1 A St", "Ajax", "", ""));
    EXPECT_TRUE(machine.fileSystem.exists("home/books/MAILADD.DAT.bak"));

    // A lone newline after a good line is enough for a finding, and it gives the repair below
    // something to mend.
    machine.fileSystem.put("home/books/RETADD.DAT", line("Ada Hill") + "\n");
    const Outcome checked = command({"check"});
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out.rfind("home/books/RETADD.DAT:", 0), 0u) << checked.out;
    EXPECT_NE(checked.out.find("home/books/MAILADD.DAT: 2 addresses, as the program"),
              std::string::npos)
        << checked.out;

    // Mended in its folder, its old bytes beside it.
    EXPECT_EQ(command({"check", "--repair"}).status, 0);
    EXPECT_EQ(machine.fileSystem.contents("home/books/RETADD.DAT.bak"), line("Ada Hill") + "\n");

    const Outcome merged = command({"merge", "a.csv"});
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_NE(machine.printerMemory.bytes.size(), 0u);
    // The printer's bytes are copied into a string so that they can be searched. Ada Hill is in
    // the return book of the books folder, so finding her shows which book merge used.
    EXPECT_NE(std::string(machine.printerMemory.bytes.begin(), machine.printerMemory.bytes.end())
                  .find("Ada Hill\r\n"),
              std::string::npos);

    // The current folder's books are as they were.
    EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT"), line("Here"));
    EXPECT_EQ(machine.fileSystem.contents("MAILADD.DAT"), line("Here"));
  }
}

TEST(BooksFolder, AFolderThatIsNoneDoesNothingAndABookPathStaysAPath) {
  MemoryPlatform machine;
  machine.fileSystem.put("RETADD.DAT", line("Here"));
  machine.fileSystem.put("a.csv", "Name,Street,City\r\nAnn,1 A St,Ajax\r\n");
  machine.booksSetting = "gone";
  // Marks the folder from the settings as one that is not there, so the commands below fail before
  // they reach a book.
  machine.notAFolder = "gone";
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"list"}, {"import", "a.csv", "--into", "return"}, {"remove", "return", "1"},
           {"check"}, {"merge", "a.csv"}, {"list", "--books", ""}}) {
    const Outcome outcome = run(machine, arguments);
    EXPECT_EQ(outcome.status, 1) << arguments.back();
    EXPECT_EQ(outcome.err.rfind("kestrun " + arguments.front() + ": ", 0), 0u) << outcome.err;
    // Exactly one line of error is expected, with nothing on the normal output, so the command has
    // stopped at the folder and not gone on to report on single books.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
  // The remove and import commands must not fall back on the book of the same name in the current
  // folder.
  EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT"), line("Here"));
  EXPECT_TRUE(machine.printerMemory.bytes.empty());
  // A BOOK named is the file of that path, whatever the settings say; with --books as well,
  // which of them is meant is not clear.
  const Outcome checked = run(machine, {"check", "RETADD.DAT"});
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out, "RETADD.DAT: 1 address, as the program writes its books\n");
  EXPECT_EQ(run(machine, {"check", "--books", "elsewhere", "RETADD.DAT"}).status, 2);
}

// --- import ------------------------------------------------------------------------------------

std::string card(const std::string& name, const std::string& street) {
  // Gives five lines for a card with a street and four for one without, as the ADR line is then
  // left out. The line numbers in the expected messages are counted from this.
  return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\n" +
         (street.empty() ? "" : "ADR:;;" + street + ";Ajax;ON;L1S 1A1;\r\n") + "END:VCARD\r\n";
}

TEST(ImportContacts, UpToTheTenWhatIsNotAddedIsListed) {
  MemoryPlatform machine;
  machine.fileSystem.put("MAILADD.DAT", line("Kept One", "1 Main St", "Ajax", "ON", "L1S 1A1"));
  std::string vcf = card("Kept One", "1 Main St") + card("Kim Ode", "");
  // Ten more contacts for a book that already holds one: persons 2 to 10 fill it, and person 11
  // finds no room.
  for (int i = 2; i <= 11; ++i) vcf += card("Person " + std::to_string(i), std::to_string(i) + " Main St");
  machine.fileSystem.put("cards.vcf", vcf);

  // The dry run must leave the book alone and yet work out the same result as the real import
  // after it, so its text is kept for the comparison.
  const Outcome dry = run(machine, {"import", "cards.vcf", "--into", "mailing", "--dry-run"});
  EXPECT_EQ(machine.fileSystem.contents("MAILADD.DAT"),
            line("Kept One", "1 Main St", "Ajax", "ON", "L1S 1A1"));
  EXPECT_NE(dry.out.find("MAILADD.DAT: would add 9 addresses; 10 of 10 in the book:\n"
                         "  2. Person 2\n"),
            std::string::npos)
      << dry.out;

  const Outcome imported = run(machine, {"import", "cards.vcf", "--into", "mailing"});
  // Nine addresses went in, but contacts that were left out still make the status 1.
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(loaded(machine.fileSystem, "MAILADD.DAT").count, 10);
  std::string said = dry.out;
  // The two outputs may differ in these 21 characters alone: the rest of the dry run's text has to
  // be word for word what the import says.
  EXPECT_EQ(imported.out, said.replace(said.find("would add 9 addresses"), 21, "9 addresses added"));
  EXPECT_EQ(imported.err,
            "kestrun import: cards.vcf:1: Kept One: not added: the book holds the same address "
            "already, as number 1\n"
            "kestrun import: cards.vcf:6: Kim Ode: not added: no postal address\n"
            "kestrun import: cards.vcf:55: Person 11: not added: the book is full (ten "
            "addresses)\n");
}

TEST(ImportContacts, ABadFileGivesNothingAndTheOthersGoIn) {
  MemoryPlatform machine;
  machine.fileSystem.put("RETADD.DAT", "");
  machine.fileSystem.put("good.vcf", card("Ann", "1 A St"));
  machine.fileSystem.put("cut.vcf", card("Bo", "2 B St") + "BEGIN:VCARD\r\nFN:Cy\r\n");
  const Outcome imported = run(machine, {"import", "cut.vcf", "good.vcf", "--into", "return"});
  EXPECT_EQ(imported.status, 1);
  EXPECT_EQ(imported.err,
            "kestrun import: cut.vcf:6: the card that begins here has no END:VCARD: the file is "
            "cut short; nothing of it is added\n");
  EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT"), line("Ann", "1 A St", "Ajax", "ON", "L1S 1A1"));
  EXPECT_EQ(run(machine, {"import", "missing.csv", "--into", "return"}).err,
            "kestrun import: missing.csv: File not found; nothing of it is added\n");
}

TEST(ImportContacts, BooksThatCannotTakeAnAddressAreLeftWhole) {
  const std::string vcf = card("Ann", "1 A St") + card("Bo", "2 B St") + card("Cy", "3 C St");
  const std::string old = line("Old");
  struct Case {
    const char* what;
    // A std::function and not a plain pointer, because one of the lambdas below has a capture
    // default and does not convert to a function pointer.
    std::function<void(platform::MemoryFileSystem&)> fault;
    std::string told;
    // Not the old bytes in each case: when the disk fills at the second address, the first stays
    // in the book and the five bytes that still fitted of the second are taken back out.
    std::string after;  // the book afterwards
  };
  // clang-format off
  const std::vector<Case> cases{
      {"locked by a running program", [](auto& fs) { fs.file("MAILADD.DAT").lockedByOther = true; },
       "MAILADD.DAT: Permission denied: another program is adding to the book (its lock was "
       "waited for 3 seconds)", old},
      {"a book that does not load", [](auto& fs) { fs.put("MAILADD.DAT", "\"Old\",\"x\"\r\n"); },
       "MAILADD.DAT: the program cannot load this book (\"Input past end of file\"); kestrun "
       "check MAILADD.DAT tells why", "\"Old\",\"x\"\r\n"},
      {"a disk that fills in the second address",
       [&](auto& fs) { fs.freeSpace = line("Ann", "1 A St", "Ajax", "ON", "L1S 1A1").size() + 5; },
       "MAILADD.DAT: Disk full; cards.vcf:6: Bo and the contacts after it are not added",
       old + line("Ann", "1 A St", "Ajax", "ON", "L1S 1A1")},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPlatform machine;
    machine.fileSystem.put("MAILADD.DAT", old);
    machine.fileSystem.put("cards.vcf", vcf);
    // Comes after the book is put in place, because one fault marks that file as locked and
    // another replaces its contents.
    c.fault(machine.fileSystem);
    const Outcome imported = run(machine, {"import", "cards.vcf", "--into", "mailing"});
    EXPECT_EQ(imported.status, 1);
    EXPECT_NE(imported.err.find(c.told), std::string::npos) << imported.err;
    EXPECT_EQ(machine.fileSystem.contents("MAILADD.DAT"), c.after);
    EXPECT_EQ(machine.fileSystem.openNow, 0);
  }
}

TEST(ImportContacts, AMissingBookIsCreated) {
  MemoryPlatform machine;
  machine.fileSystem.put("a.csv", "Name,Street,City\r\nAnn,1 A St,Ajax\r\n");
  const Outcome imported = run(machine, {"import", "a.csv", "--into", "return"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, "RETADD.DAT: 1 address added to a new file; 1 of 10 in the book:\n  1. Ann\n");
  // The columns that the file lacks are written as empty quoted fields, since a record needs all
  // five to load.
  EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT"), line("Ann", "1 A St", "Ajax", "", ""));
}

// --- remove ------------------------------------------------------------------------------------

TEST(RemoveAddress, TheOtherLinesKeepTheirBytes) {
  MemoryPlatform machine;
  // Hand-made lines that the program still reads, and bytes after a Ctrl-Z.
  const std::string first = "Ada Hill,1 Elm,Tarrow,ON,K0A\r\n";
  const std::string second = line("Bo Tran");
  const std::string third = " \"Cy\" , \"3 Elm\",\"T\",\"ON\",\"K\"\r\n";
  const std::string tail = "\x1a junk after";
  machine.fileSystem.put("RETADD.DAT", first + second + third + tail);
  const Outcome removed = run(machine, {"remove", "return", "2"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "RETADD.DAT: address 2 (Bo Tran) taken out; 2 addresses are left to "
                         "load; the old file is RETADD.DAT.bak\n");
  // The bytes after the byte 26 are no addresses, but they stay in the file all the same.
  EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT"), first + third + tail);
  EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT.bak"), first + second + third + tail);
  // The numbers close up after a removal, so number 2 is now Cy, who was number 3.
  EXPECT_EQ(run(machine, {"remove", "return", "2"}).status, 0);
  EXPECT_EQ(machine.fileSystem.contents("RETADD.DAT"), first + tail);
  // The new book must be synced as well as written, or a power cut could lose the addresses that
  // were kept.
  EXPECT_EQ(machine.fileSystem.file("RETADD.DAT").durable, first + tail);

  const Outcome none = run(machine, {"remove", "return", "2"});
  // The number is one a book could hold, so this is not a usage error but a request that cannot be
  // met with the one address left.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "kestrun remove: RETADD.DAT holds 1 address: there is no address 2\n");
  // One field out of five does not load, so the addresses cannot be numbered and the remove has to
  // stop without touching the file.
  machine.fileSystem.put("MAILADD.DAT", "\"cut\"");
  EXPECT_NE(run(machine, {"remove", "mailing", "1"}).err.find("cannot load this book"),
            std::string::npos);
  EXPECT_EQ(machine.fileSystem.contents("MAILADD.DAT"), "\"cut\"");
}

TEST(RemoveAddress, AnAddMadeWhileTheBookIsWrittenAnewGoesIntoTheNewBook) {
  MemoryPlatform machine;
  platform::MemoryFileSystem& files = machine.fileSystem;
  files.put("MAILADD.DAT", linesOf(3));
  // The add form's append has opened the book and waits for its lock; meanwhile `remove`
  // holds the lock and renames the new book over the file the append has open.
  bool removing = false;
  files.beforeLock = [&](std::string_view) {
    if (removing) return;
    removing = true;
    EXPECT_EQ(run(machine, {"remove", "mailing", "1"}).status, 0);
  };
  const AddressRecord added{"Added Meanwhile", "9 Elm", "Tarrow", "ON", "K0A"};
  // Called directly and not through a command, so that the hook can run a whole remove between the
  // append's opening of the book and its lock.
  EXPECT_TRUE(appendAddress(files, AddressBook{"MAILADD.DAT", 2}, added));
  // The address must be in the new book. Had the append gone on with the file it first opened, the
  // line would have landed in what is now the backup, which the next check shows unchanged.
  EXPECT_EQ(files.contents("MAILADD.DAT"), line("Name 2") + line("Name 3") + recordLine(added));
  EXPECT_EQ(files.contents("MAILADD.DAT.bak"), linesOf(3));
  EXPECT_EQ(files.openNow, 0);
}

TEST(RemoveAddress, AFailedWriteLeavesTheBookAsItWas) {
  // The three faults are a failed sync of the new file, a failed rename, and a book that is
  // read-only. In each case the old book must stay whole and no temporary file may be left.
  for (int fault = 0; fault < 3; ++fault) {
    SCOPED_TRACE(fault);
    MemoryPlatform machine;
    platform::MemoryFileSystem& files = machine.fileSystem;
    files.put("RETADD.DAT", linesOf(3));
    if (fault == 0) files.syncFault = ErrorCode::DiskNotReady;
    if (fault == 1) files.renameFault = ErrorCode::PathFileAccessError;
    if (fault == 2) files.file("RETADD.DAT").readOnly = true;
    const Outcome removed = run(machine, {"remove", "return", "1"});
    EXPECT_EQ(removed.status, 1);
    EXPECT_NE(removed.err.find("; the book is not changed"), std::string::npos);
    EXPECT_EQ(files.contents("RETADD.DAT"), linesOf(3));
    for (const std::string& name : files.names()) EXPECT_EQ(name.find(".tmp"), std::string::npos);
  }
}

}  // namespace
}  // namespace kestrun::commands
