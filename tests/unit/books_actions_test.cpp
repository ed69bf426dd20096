// Menu choices 1, 2 and 3 on the in-memory machine: the screens they draw, the numbers they
// keep and the lines they add.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/program.h"
#include "books/add_address.h"
#include "books/book_file.h"
#include "books/choose_addresses.h"
#include "console_screen_dump.h"
#include "platform/memory/memory_platform.h"
#include "support/fatal_error.h"

namespace kestrun {
namespace {

using testing::cursorOf;
using testing::errorCodeOf;
using testing::rowText;
using testing::screenDump;

std::string records(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names)
    bytes += recordLine({name, "1 Main St", "Town", "PR", "A1A"});
  return bytes;
}

std::vector<std::string> numberedNames(int n, const std::string& prefix) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

struct Rig {
  platform::MemoryPlatform machine;
  Console console{machine.displayMemory, machine.keys};
  Books books;
  platform::MemoryFileSystem& files = machine.fileSystem;

  // The cursor at the first key of each entry, and whether a book file was open while the
  // user typed.
  std::vector<std::pair<int, int>> entryCursors;
  bool fileOpenWhileTyping = false;

  // Queues the entries; each ends with Enter.
  void type(const std::vector<std::string>& entries) {
    std::size_t keys = 0;
    std::vector<std::size_t> firsts;
    for (const std::string& entry : entries) {
      firsts.push_back(keys);
      machine.keys.type(entry + "\r");
      keys += entry.size() + 1;
    }
    machine.keys.onRead = [this, firsts](std::size_t read) {
      if (files.openNow != 0) fileOpenWhileTyping = true;
      for (std::size_t first : firsts) {
        if (first == read) entryCursors.push_back(cursorOf(console.screen()));
      }
    };
  }
  std::string row(int r) const { return rowText(console.screen(), r); }
};

TEST(ChooseAddresses, ListsBothBooksAndAsksUntilEachNumberIsInRange) {
  Rig rig;
  // A slot above the new count keeps the name an earlier load left there.
  rig.books.returnBook.slots[4].name = "Left Over";
  rig.files.put("RETADD.DAT", records({"Ann Vole", "Bo Reed", "Cy Fenn"}));
  rig.files.put("MAILADD.DAT", records(numberedNames(10, "Mail ")));
  rig.type({"0", "11", "10.01", "2.5", "0.99", "10"});

  chooseAddresses(rig.console, rig.files, rig.books);

  const std::string dump = screenDump(rig.console.screen());
  EXPECT_EQ(rig.row(2), "     RETURN ADDRESSES                        MAILING ADDRESSES") << dump;
  EXPECT_EQ(rig.row(5), " 1.  Ann Vole                            1.  Mail 1") << dump;
  EXPECT_EQ(rig.row(7), " 3.  Cy Fenn                             3.  Mail 3") << dump;
  EXPECT_EQ(rig.row(8), " 4.  Left Over                           4.  Mail 4") << dump;
  EXPECT_EQ(rig.row(9), " 5.                                      5.  Mail 5") << dump;
  EXPECT_EQ(rig.row(14), " 10.                                     10. Mail 10") << dump;
  // The row is not cleared before the prompt is shown again: 2.5 stands over 10.01, and 10
  // over 0.99.
  EXPECT_EQ(rig.row(22), " RETURN ADDRESS FOR # ? 2.501               MAILING ADDRESS FOR # ? 1099")
      << dump;

  // Every prompt at row 22 in its own place: four return entries, then two mailing ones.
  const std::pair<int, int> atReturn{22, 25};
  const std::pair<int, int> atMailing{22, 69};
  EXPECT_EQ(rig.entryCursors, (std::vector<std::pair<int, int>>{atReturn, atReturn, atReturn,
                                                                atReturn, atMailing, atMailing}));
  EXPECT_EQ(rig.books.returnChoice, 2.5f);
  EXPECT_EQ(slotOfChoice(rig.books.returnChoice), 2);
  EXPECT_EQ(rig.books.mailingChoice, 10.0f);
  EXPECT_EQ(rig.books.returnBook.count, 3);
  EXPECT_EQ(rig.books.mailingBook.count, 10);
  EXPECT_FALSE(rig.fileOpenWhileTyping);
}

TEST(ChooseAddresses, LongNameContinuesOnTheNextRowAndIsWrittenOver) {
  Rig rig;
  rig.files.put("RETADD.DAT", records({std::string(76, 'L'), "Bo Reed"}));
  rig.files.put("MAILADD.DAT", "");
  rig.type({"1", "1"});
  chooseAddresses(rig.console, rig.files, rig.books);
  // 76 characters do not fit after the label at column 6: the name fills row 6 from column 1,
  // and line 2 of both lists is then written over it.
  std::string row6(76, 'L');
  row6.replace(1, 11, "2.  Bo Reed");
  row6.replace(41, 4, "2.  ");
  EXPECT_EQ(rig.row(5), " 1.                                      1.")
      << screenDump(rig.console.screen());
  EXPECT_EQ(rig.row(6), row6) << screenDump(rig.console.screen());
}

TEST(ChooseAddresses, MissingBooks) {
  struct Case {
    bool returnExists;
    int listedRows;  // rows 5 on that hold a list line when the load fails
  };
  for (const Case c : {Case{false, 0}, Case{true, 10}}) {
    SCOPED_TRACE(c.returnExists);
    Rig rig;
    if (c.returnExists) rig.files.put("RETADD.DAT", records({"Ann Vole"}));
    rig.console.moveCursor(3, 3);
    rig.console.printText("menu", true);
    EXPECT_EQ(errorCodeOf([&] { chooseAddresses(rig.console, rig.files, rig.books); }),
              ErrorCode::FileNotFound);
    EXPECT_EQ(rig.row(3), "");
    EXPECT_EQ(rig.row(5), c.returnExists ? " 1.  Ann Vole" : "");
    EXPECT_EQ(rig.row(4 + 10), c.listedRows == 10 ? " 10." : "");
    EXPECT_EQ(rig.row(2), c.returnExists ? "     RETURN ADDRESSES" : "");
  }
}

TEST(ChooseAddresses, MissingReturnBookReportOnTheScreenAfterChoiceOne) {
  platform::MemoryPlatform machine;
  machine.keys.type("1\r");
  // The key that answers "Hit any key" is pressed only after the report is shown.
  bool answered = false;
  machine.keys.onEmpty = [&] {
    if (!answered) machine.keys.type("x");
    answered = true;
  };
  machine.fileSystem.put("MAILADD.DAT", "");
  EXPECT_EQ(run(machine), 0);
  const platform::Screen& screen = machine.displayMemory.last;
  EXPECT_EQ(rowText(screen, 2).rfind("File not found in module KESTRUN1 at address ", 0), 0u)
      << screenDump(screen);
  EXPECT_EQ(rowText(screen, 3), "");
  EXPECT_EQ(rowText(screen, 4), "Hit any key to return to system") << screenDump(screen);
}

TEST(AddAddress, NineAddressesThenTen) {
  Rig rig;
  rig.files.put("RETADD.DAT", records(numberedNames(9, "Ret ")));
  rig.type({"Dee Holt", "\"1 Quay Rd, Apt 3\"", "Say \"Hi\" Bay", "", "B0B 1C0"});

  addAddress(rig.console, rig.files, rig.books.returnBook);

  const std::string dump = screenDump(rig.console.screen());
  EXPECT_EQ(rig.row(5), "    ADD A NEW RETURN ADDRESS") << dump;
  EXPECT_EQ(rig.row(7), "    NAME         R1: Dee Holt") << dump;
  EXPECT_EQ(rig.row(9), "    STREET       R2: \"1 Quay Rd, Apt 3\"") << dump;
  EXPECT_EQ(rig.row(11), "    CITY         R3: Say \"Hi\" Bay") << dump;
  EXPECT_EQ(rig.row(13), "    PROVINCE     R4:") << dump;
  EXPECT_EQ(rig.row(15), "    POSTAL CODE  R5: B0B 1C0") << dump;
  EXPECT_EQ(rig.entryCursors,
            (std::vector<std::pair<int, int>>{{7, 22}, {9, 22}, {11, 22}, {13, 22}, {15, 22}}));
  EXPECT_FALSE(rig.fileOpenWhileTyping);
  // One record line added, the quotes of the city stored as apostrophes; the table is left
  // for the next load.
  EXPECT_EQ(rig.files.contents("RETADD.DAT"),
            records(numberedNames(9, "Ret ")) +
                "\"Dee Holt\",\"1 Quay Rd, Apt 3\",\"Say 'Hi' Bay\",\"\",\"B0B 1C0\"\r\n");
  EXPECT_EQ(rig.books.returnBook.count, 9);

  // Now ten: the message, Enter, and the file unchanged.
  const std::string full = rig.files.contents("RETADD.DAT");
  Rig again;
  again.files.put("RETADD.DAT", full);
  again.type({""});
  addAddress(again.console, again.files, again.books.returnBook);
  const std::string fullDump = screenDump(again.console.screen());
  EXPECT_EQ(again.row(10), "    THERE ARE ALREADY 10 ADDRESSES IN THE RETURN ADDRESS DATA BASE")
      << fullDump;
  EXPECT_EQ(again.row(20), " HIT ENTER TO RETURN TO MAIN MENU.") << fullDump;
  EXPECT_EQ(again.row(21), "?") << fullDump;
  EXPECT_EQ(again.entryCursors, (std::vector<std::pair<int, int>>{{21, 3}}));
  EXPECT_EQ(again.books.returnBook.slots[10].name, "Dee Holt");
  EXPECT_EQ(again.files.contents("RETADD.DAT"), full);
}

TEST(AddAddress, EachChoiceCountsOnlyItsOwnBook) {
  Rig rig;
  rig.files.put("RETADD.DAT", records(numberedNames(10, "Ret ")));
  rig.files.put("MAILADD.DAT", "");
  rig.type({"", "", "", "", ""});
  addAddress(rig.console, rig.files, rig.books.mailingBook);
  EXPECT_EQ(rig.row(5), "    ADD A NEW MAILING ADDRESS");
  EXPECT_EQ(rig.row(7), "    NAME         M1:");
  EXPECT_EQ(rig.row(15), "    POSTAL CODE  M5:");
  EXPECT_EQ(rig.files.contents("MAILADD.DAT"), "\"\",\"\",\"\",\"\",\"\"\r\n");

  Rig mailFull;
  mailFull.files.put("MAILADD.DAT", records(numberedNames(10, "Mail ")));
  mailFull.type({""});
  addAddress(mailFull.console, mailFull.files, mailFull.books.mailingBook);
  EXPECT_EQ(mailFull.row(10),
            "    THERE ARE ALREADY 10 ADDRESSES IN THE MAILING ADDRESS DATA BASE");
}

TEST(AddAddress, BookFilledByAnotherProgramDuringTheFormIsNotPassedTen) {
  // Nine when loaded; another program adds the tenth while this one's form is typed, or the
  // file holds more than ten by then. Nothing is appended, and the add ends as a full book does.
  const std::string nine = records(numberedNames(9, "Mail "));
  const std::string other = recordLine({"Other", "2 Side St", "Elsewhere", "PR", "B2B"});
  for (const std::string& grown : {nine + other, nine + other + other + other}) {
    Rig rig;
    rig.files.put("MAILADD.DAT", nine);
    rig.type({"Fay Lund", "4 Bell Rd", "Crag", "NT", "X0E 0A0", ""});
    const auto watch = rig.machine.keys.onRead;
    rig.machine.keys.onRead = [&, watch](std::size_t read) {
      if (read == 3) rig.files.file("MAILADD.DAT").bytes = grown;
      watch(read);
    };

    addAddress(rig.console, rig.files, rig.books.mailingBook);

    EXPECT_EQ(rig.files.contents("MAILADD.DAT"), grown);
    const std::string dump = screenDump(rig.console.screen());
    EXPECT_EQ(rig.row(10), "    THERE ARE ALREADY 10 ADDRESSES IN THE MAILING ADDRESS DATA BASE")
        << dump;
    EXPECT_EQ(rig.row(20), " HIT ENTER TO RETURN TO MAIN MENU.") << dump;
    EXPECT_EQ(rig.row(21), "?") << dump;
    for (int row : {5, 7, 9, 11, 13, 15}) EXPECT_EQ(rig.row(row), "") << dump;
    // The five fields, then the Enter of the full-book prompt at row 21.
    ASSERT_EQ(rig.entryCursors.size(), 6u);
    EXPECT_EQ(rig.entryCursors.back(), (std::pair<int, int>{21, 3}));
    EXPECT_EQ(rig.files.openNow, 0);
  }
}

TEST(AddAddress, MissingBookStopsBeforeTheForm) {
  Rig rig;
  EXPECT_EQ(errorCodeOf([&] { addAddress(rig.console, rig.files, rig.books.returnBook); }),
            ErrorCode::FileNotFound);
  EXPECT_EQ(rig.row(5), "");
  EXPECT_FALSE(rig.files.exists("RETADD.DAT"));
}

}  // namespace
}  // namespace kestrun
