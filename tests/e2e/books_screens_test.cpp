// The address-book screens of the built program in tmux: choosing from filled books, the add
// form on a book of nine and the full-book message at ten, and a missing book.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "kestrun_session.h"

namespace {

using kestrun::testing::ProgramOptions;
using kestrun::testing::ProgramSession;
using kestrun::testing::waitUntil;

using kestrun::testing::readFile;

std::string record(const std::string& name, const std::string& street, const std::string& city,
                   const std::string& province, const std::string& code) {
  return "\"" + name + "\",\"" + street + "\",\"" + city + "\",\"" + province + "\",\"" + code +
         "\"\r\n";
}

const std::vector<std::string> kReturnNames = {"Odile Fairbank", "Haruto Venn", "Cass Delacroix-Ng",
                                               "Bram Oyelowo"};
const std::vector<std::string> kMailingNames = {
    "Yusra Kettle",   "Pim Abernethy", "Lowell Strand",  "Anouk Terris", "Dmitri Holm",
    "Fenella Quayle", "Gus Ormond",    "Rhea Castellan", "Teodor Lind",  "Wynne Ashgrove"};

std::string bookOf(const std::vector<std::string>& names) {
  std::string bytes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    bytes += record(names[i], std::to_string(10 + i) + " Larkspur Row", "Brindle Falls", "NB",
                    "E3B 0A" + std::to_string(i));
  }
  return bytes;
}

// A row of the screen built from texts at their columns, trailing blanks trimmed.
std::string rowOf(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row(80, ' ');
  for (const auto& [column, text] : texts) row.replace(column - 1, text.size(), text);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

TEST(BooksScreens, ChooseListsBothBooksAndAsksAgainInPlace) {
  ProgramOptions options;
  options.files = {{"RETADD.DAT", bookOf(kReturnNames) + "\x1a"},
                   {"MAILADD.DAT", bookOf(kMailingNames)}};
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  tmux.sendText("1");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("RETURN ADDRESS FOR #")) << tmux.capture();

  EXPECT_EQ(tmux.row(1), "");
  EXPECT_EQ(tmux.row(2), rowOf({{6, "RETURN ADDRESSES"}, {46, "MAILING ADDRESSES"}}));
  EXPECT_EQ(tmux.row(3), "");
  EXPECT_EQ(tmux.row(4), "");
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    const std::string label = n < 10 ? std::to_string(n) + ".  " : "10. ";
    const std::string left = n <= 4 ? kReturnNames[n - 1] : "";
    EXPECT_EQ(tmux.row(4 + n),
              rowOf({{2, label}, {6, left}, {42, label}, {46, kMailingNames[n - 1]}}));
  }
  for (int r = 15; r <= 21; ++r) EXPECT_EQ(tmux.row(r), "") << "row " << r;
  EXPECT_EQ(tmux.row(22), " RETURN ADDRESS FOR # ?");
  EXPECT_EQ(tmux.cursor(), std::make_pair(22, 25));

  // Out of range: the same prompt at the same place, the row not cleared, no message.
  for (const char* outside : {"11", "0", "10.01"}) {
    SCOPED_TRACE(outside);
    tmux.sendText(outside);
    tmux.sendKeys({"Enter"});
    // The typed number still shows (the row is not cleared) and the cursor is back after
    // the prompt, which only the prompt written again puts there.
    const std::string shown = std::string(" RETURN ADDRESS FOR # ? ") + outside;
    ASSERT_TRUE(waitUntil([&] {
      return tmux.row(22).substr(0, shown.size()) == shown &&
             tmux.cursor() == std::make_pair(22, 25);
    })) << tmux.capture();
    EXPECT_EQ(tmux.row(23), "");
    EXPECT_EQ(tmux.capture().find("MAILING ADDRESS FOR"), std::string::npos);
  }

  // 2.5 is accepted; the mailing prompt follows on the same row.
  tmux.sendText("2.5");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("MAILING ADDRESS FOR # ?")) << tmux.capture();
  EXPECT_EQ(tmux.row(22).substr(44), "MAILING ADDRESS FOR # ?");
  EXPECT_EQ(tmux.cursor(), std::make_pair(22, 69));
  tmux.sendText("0");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(waitUntil([&] { return tmux.row(22).substr(44) == "MAILING ADDRESS FOR # ? 0"; }));
  ASSERT_TRUE(waitUntil([&] { return tmux.cursor() == std::make_pair(22, 69); }));
  EXPECT_EQ(tmux.row(22).substr(0, 27), " RETURN ADDRESS FOR # ? 2.5") << "not asked again";
  tmux.sendText("10");
  tmux.sendKeys({"Enter"});
  EXPECT_TRUE(tmux.waitForMenu()) << tmux.capture();
}

TEST(BooksScreens, AddToABookOfNineThenTheFullBookMessage) {
  const std::vector<std::string> nine(kMailingNames.begin(), kMailingNames.begin() + 9);
  const std::string before = bookOf(nine);
  ProgramOptions options;
  // An old file ending in a Ctrl-Z: the new line is written over it.
  options.files = {{"RETADD.DAT", before + "\x1a"}, {"MAILADD.DAT", bookOf(kMailingNames)}};
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  tmux.sendText("2");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("ADD A NEW RETURN ADDRESS")) << tmux.capture();
  EXPECT_EQ(tmux.row(5), "    ADD A NEW RETURN ADDRESS");

  struct Field {
    int row;
    const char* prompt;
    const char* typed;
  };
  const Field fields[] = {
      {7, "    NAME         R1:", "Saoirse Penhallow"},
      {9, "    STREET       R2:", "\"Unit 4, 12 Quarry Rd\""},
      {11, "    CITY         R3:", "  Tillbury  "},
      {13, "    PROVINCE     R4:", "ON"},
      {15, "    POSTAL CODE  R5:", ""},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.prompt);
    ASSERT_TRUE(waitUntil([&] { return tmux.cursor() == std::make_pair(field.row, 22); }))
        << tmux.capture();
    EXPECT_EQ(tmux.row(field.row), field.prompt);
    if (*field.typed != '\0') tmux.sendText(field.typed);
    tmux.sendKeys({"Enter"});
  }
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  EXPECT_EQ(readFile(tmux.directory() / "RETADD.DAT"),
            before + record("Saoirse Penhallow", "Unit 4, 12 Quarry Rd", "Tillbury", "ON", ""));

  // Ten now: the message, the pause, and the file as it was.
  const std::string ten = readFile(tmux.directory() / "RETADD.DAT");
  tmux.sendText("2");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForText("THERE ARE ALREADY 10")) << tmux.capture();
  ASSERT_TRUE(waitUntil([&] { return tmux.cursor() == std::make_pair(21, 3); }));
  for (int r = 1; r <= 25; ++r) {
    SCOPED_TRACE(r);
    switch (r) {
      case 10:
        EXPECT_EQ(tmux.row(r),
                  "    THERE ARE ALREADY 10 ADDRESSES IN THE RETURN ADDRESS DATA BASE");
        break;
      case 20:
        EXPECT_EQ(tmux.row(r), " HIT ENTER TO RETURN TO MAIN MENU.");
        break;
      case 21:
        EXPECT_EQ(tmux.row(r), "?");
        break;
      default:
        EXPECT_EQ(tmux.row(r), "");
    }
  }
  tmux.sendText("anything");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  EXPECT_EQ(readFile(tmux.directory() / "RETADD.DAT"), ten);

  // The mailing book is counted by itself: it has its own message.
  tmux.sendText("3");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(
      tmux.waitForRow(10, "    THERE ARE ALREADY 10 ADDRESSES IN THE MAILING ADDRESS DATA BASE"))
      << tmux.capture();
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  EXPECT_EQ(readFile(tmux.directory() / "MAILADD.DAT"), bookOf(kMailingNames));
}

TEST(BooksScreens, MissingReturnBookEndsWithTheReportUnderTheClearedScreen) {
  ProgramOptions options;
  options.files = {{"MAILADD.DAT", bookOf(kMailingNames)}};
  ProgramSession tmux(options);
  ASSERT_TRUE(tmux.waitForMenu()) << tmux.capture();
  tmux.sendText("1");
  tmux.sendKeys({"Enter"});
  ASSERT_TRUE(tmux.waitForRow(4, "Hit any key to return to system")) << tmux.capture();
  EXPECT_EQ(tmux.row(1), "");
  EXPECT_TRUE(std::regex_match(
      tmux.row(2),
      std::regex("File not found in module KESTRUN1 at address [0-9A-F]{4}:[0-9A-F]{4}")))
      << tmux.row(2);
  EXPECT_EQ(tmux.row(3), "");
  for (int r = 5; r <= 25; ++r) EXPECT_EQ(tmux.row(r), "") << "row " << r;
  EXPECT_FALSE(tmux.programExitCode().has_value());

  // Keys during the short pause before the wait are discarded: press until it ends.
  for (int attempt = 0; attempt < 20 && !tmux.waitForProgramEnd(std::chrono::milliseconds(500));
       ++attempt) {
    tmux.sendKeys({"Enter"});
  }
  ASSERT_TRUE(tmux.programExitCode().has_value());
  EXPECT_EQ(tmux.programExitCode(), 0);
  // The report is written once more on the normal screen.
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  EXPECT_TRUE(tmux.waitForText("File not found in module KESTRUN1")) << tmux.capture();
}

}  // namespace
