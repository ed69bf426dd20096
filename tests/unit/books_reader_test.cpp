/*
 * Checks how the bytes of a book file become address records, using files held in memory. Most
 * tests put bytes under the book's file name, run loadBook and compare the error code and the
 * slots, so a load that fails halfway is checked for what it had stored. A book keeps its slots
 * from one load to the next, and the reload and string space tests build on that. One test drives
 * BookReader directly instead, to choose the size of its buffer. Counters in the memory file
 * system show that files are closed and that reading stops early.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/book_file.h"
#include "platform/memory/memory_files.h"
#include "support/fatal_error.h"

namespace kestrun {
namespace {

using testing::errorCodeOf;

using namespace std::string_literals;

using Fields = std::vector<std::string>;  // the fields of slots 1..count, five per record

// The first list is taken by value and extended, so constants such as kAnnFields stay unchanged.
Fields operator+(Fields a, const Fields& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records start at slot 1. Slots above the count may still hold records of an earlier load and are
// left out.
Fields loadedFields(const AddressBook& book) {
  Fields fields;
  for (int n = 1; n <= book.count; ++n) {
    const AddressRecord& r = book.slots[static_cast<std::size_t>(n)];
    for (std::string AddressRecord::*field : kRecordFields) fields.push_back(r.*field);
  }
  return fields;
}

// Loads the bytes as the return book; the error code the load ended with, None when it ended
// normally.
ErrorCode load(platform::MemoryFileSystem& fs, AddressBook& book, std::string_view bytes,
               std::size_t stringSpace = kStringSpaceBytes) {
  // The book is not cleared here, so a second call with the same book is a reload.
  fs.put(book.fileName, bytes);
  return errorCodeOf([&] { loadBook(fs, book, stringSpace); });
}

std::string line(std::string_view a, std::string_view b, std::string_view c, std::string_view d,
                 std::string_view e) {
  return recordLine(AddressRecord{std::string(a), std::string(b), std::string(c), std::string(d),
                                  std::string(e)});
}

const std::string kAnn = line("Ann Vole", "12 Elm Row", "Tarrow", "ON", "K0A 1B0");
const Fields kAnnFields{"Ann Vole", "12 Elm Row", "Tarrow", "ON", "K0A 1B0"};
const Fields kEmpty{"", "", "", "", ""};

struct ReaderCase {
  const char* what;
  std::string bytes;
  ErrorCode error;
  // A record that was begun counts even if the data ends inside it, its missing fields being
  // empty. In the case of the inner double quote, "ab" closes early and cd" becomes a field of its
  // own; the sixth field, 5, then opens a second record, which runs past the end.
  Fields fields;  // loaded before the end or the failure
};

// Five fields in a row make a record, whatever the line ends: three on one line and seven on the
// next are two whole records.
TEST(BookReader, CasesOfTheFileFormat) {
  const std::string eof(1, '\x1a');
  // clang-format off
  const std::vector<ReaderCase> cases{
      {"empty file", "", ErrorCode::None, {}},
      {"byte 26 first", eof + kAnn, ErrorCode::None, {}},
      {"one written line", kAnn, ErrorCode::None, kAnnFields},
      {"last line without its line end", kAnn + kAnn.substr(0, kAnn.size() - 2), ErrorCode::None,
       kAnnFields + kAnnFields},
      {"CR LF and byte 26 at the end", kAnn + eof, ErrorCode::None, kAnnFields},
      {"data after a byte 26 is never read", kAnn + eof + kAnn, ErrorCode::None, kAnnFields},
      {"an extra empty line", kAnn + "\r\n", ErrorCode::InputPastEndOfFile, kAnnFields + kEmpty},
      {"blanks after the last record", kAnn + "   ", ErrorCode::InputPastEndOfFile,
       kAnnFields + kEmpty},
      {"a record cut short", "\"a\",\"b\",\"c\"\r\n", ErrorCode::InputPastEndOfFile,
       Fields{"a", "b", "c", "", ""}},
      {"three fields, then seven", "\"1\",\"2\",\"3\"\r\n\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\"\r\n",
       ErrorCode::None, Fields{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"a double quote inside a field moves every later field",
       "\"ab\"cd\",\"2\",\"3\",\"4\",\"5\"\r\n", ErrorCode::InputPastEndOfFile,
       Fields{"ab", "cd\"", "2", "3", "4", "5", "", "", "", ""}},
      {"blanks inside quotes stay, blanks around them go",
       "  \"  a b  \"   ,\"x\" ,\"\",\"\",\"\"\r\n", ErrorCode::None,
       Fields{"  a b  ", "x", "", "", ""}},
      {"unquoted: leading blanks and tabs go, trailing blanks go, tabs stay",
       " \t abc  ,de\t ,  f g  ,h,i\r\n", ErrorCode::None, Fields{"abc", "de\t", "f g", "h", "i"}},
      {"unquoted: a quote after the leading tabs takes the quoted part",
       "\t\"x y\" z,\t\" open  ,a\"b,c,d\r\n", ErrorCode::None,
       Fields{"x y", " open", "a\"b", "c", "d"}},
      {"NUL dropped everywhere, line feeds dropped unquoted, kept quoted",
       "a\0b,\"c\0\nd\r\",e\nf,g\n\rh,\"i\"\r\n"s, ErrorCode::None,
       Fields{"ab", "c\nd\r", "ef", "gh", "i"}},
      {"runs of NUL inside quotes, first, between and last",
       "\"\0\0a\0\0\0b\0\0\",\"\0\",\"\",c,\"\0\0\r\n"s, ErrorCode::None,
       Fields{"ab", "", "", "c", "\r\n"}},
      {"a CR without LF ends a field, and so does the end of the data",
       "1,2,3,4,5\r6,7,8,9,\"10", ErrorCode::None,
       Fields{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"a byte after the closing quote begins the next field",
       "\"a\"b,\"c\"\"d\",e\r\n", ErrorCode::None, Fields{"a", "b", "c", "d", "e"}},
  };
  // clang-format on
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem fs;
    AddressBook book{"RETADD.DAT", 1};
    EXPECT_EQ(load(fs, book, c.bytes), c.error);
    EXPECT_EQ(loadedFields(book), c.fields);
    // The file must be closed after a failed load too.
    EXPECT_EQ(fs.openNow, 0);
  }
}

std::string numberedRecords(int first, int last) {
  std::string bytes;
  for (int n = first; n <= last; ++n) {
    const std::string k = std::to_string(n);
    bytes += line("name " + k, "street " + k, "city " + k, "prov " + k, "code " + k);
  }
  return bytes;
}

TEST(BookReader, MoreThanTenRecordsLoadTheFirstTen) {
  platform::MemoryFileSystem fs;
  AddressBook book{"RETADD.DAT", 1};
  EXPECT_EQ(load(fs, book, numberedRecords(1, 12)), ErrorCode::None);
  // The two records too many are passed over without an error.
  EXPECT_EQ(book.count, 10);
  EXPECT_EQ(book.slots[10].postalCode, "code 10");
  EXPECT_EQ(book.slots[0], AddressRecord{});
}

TEST(BookReader, ReloadKeepsSlotsAboveTheNewCountAndIsRepeatable) {
  platform::MemoryFileSystem fs;
  AddressBook book{"RETADD.DAT", 1};
  ASSERT_EQ(load(fs, book, numberedRecords(1, 4)), ErrorCode::None);
  const auto firstLoad = book.slots;

  // Shortened outside the program to one record with other contents.
  ASSERT_EQ(load(fs, book, kAnn), ErrorCode::None);
  EXPECT_EQ(book.count, 1);
  EXPECT_EQ(loadedFields(book), kAnnFields);
  // The old records stay in place, so only the count tells which slots belong to the current file.
  for (int n = 2; n <= 4; ++n) EXPECT_EQ(book.slots[n], firstLoad[n]) << n;

  const auto secondLoad = book.slots;
  ASSERT_EQ(load(fs, book, kAnn), ErrorCode::None);
  EXPECT_EQ(book.slots, secondLoad);
  EXPECT_EQ(book.count, 1);

  // An empty file leaves every slot as it was.
  ASSERT_EQ(load(fs, book, ""), ErrorCode::None);
  EXPECT_EQ(book.count, 0);
  EXPECT_EQ(book.slots, secondLoad);
}

TEST(BookReader, FieldsOfAnyLengthAcrossBufferBoundaries) {
  // Longer than the reader's buffer, in both forms, with a record after them.
  const std::string longQuoted(200'000, 'q');
  std::string longUnquoted(150'001, 'u');
  // One of the 150,001 characters becomes a line feed, which leaves the 150,000 expected below.
  longUnquoted[70'000] = '\n';  // dropped
  // Blanks inside a value are kept however many, trailing ones dropped however many.
  const std::string blanksInside = "a" + std::string(100'000, ' ') + "b";
  // A run of blanks proves to be inside the value or trailing only when the byte after it is seen,
  // so runs longer than the buffer have to be remembered across refills.
  const std::string bytes = "\"" + longQuoted + "\"," + longUnquoted + "," + blanksInside +
                            std::string(70'000, ' ') + ",d,e\r\n" + kAnn;
  platform::MemoryFileSystem fs;
  AddressBook book{"RETADD.DAT", 1};
  ASSERT_EQ(load(fs, book, bytes), ErrorCode::None);
  ASSERT_EQ(book.count, 2);
  EXPECT_EQ(book.slots[1].name, longQuoted);
  EXPECT_EQ(book.slots[1].street, std::string(150'000, 'u'));
  EXPECT_EQ(book.slots[1].city, blanksInside);
  EXPECT_EQ(book.slots[2].name, "Ann Vole");
}

TEST(BookReader, SmallBufferGivesTheSameFields) {
  // Every field straddles a refill; reading it twice must come back to the same byte.
  const std::string bytes = "  \"a,b\"  ,\t x y \n,\"c\"d,\"\0e\0\0\"\r\n"s + kAnn;
  platform::MemoryFileSystem fs;
  fs.put("X", bytes);
  for (std::size_t size : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(size);
    auto file = fs.open("X", platform::OpenMode::Read);
    ASSERT_TRUE(file.ok());
    BookReader reader(*file.value, size);
    Fields fields;
    while (!atEndOfBook(reader)) fields.push_back(readField(reader, 1000));
    // The first part gives five fields: the comma in "a,b" is kept by its quotes, the line feed
    // and the blank before it go from x y, the d after a closing quote starts a new field, and the
    // NULs around e are dropped.
    EXPECT_EQ(fields, (Fields{"a,b", "x y", "c", "d", "e"} + kAnnFields));
  }
}

TEST(BookReader, StringSpaceCoversBothTablesAndIsCheckedWhileReading) {
  // Budget of 20 bytes for both tables.
  constexpr std::size_t kSpace = 20;
  platform::MemoryFileSystem fs;
  Books books;
  fs.put("MAILADD.DAT", line("12345678", "", "", "", ""));
  loadBook(fs, books.mailingBook, kSpace);

  // 12 more bytes fit exactly; 13 do not.
  EXPECT_EQ(load(fs, books.returnBook, line("123456", "", "", "", "789012"), kSpace),
            ErrorCode::None);
  // The mailing book holds 8 of the 20 bytes. 6 + 6 more make 20, while 6 + 7 make 21. Only the
  // contents of fields count, not quotes, commas or line ends.
  EXPECT_EQ(load(fs, books.returnBook, line("123456", "", "", "", "7890123"), kSpace),
            ErrorCode::OutOfStringSpace);
  EXPECT_EQ(fs.openNow, 0);

  // A reload of a full table is not counted twice: the old fields make room for the new.
  EXPECT_EQ(load(fs, books.returnBook, line("abcdef", "", "", "", "ghijkl"), kSpace),
            ErrorCode::None);
  // If the old 12 bytes still counted, this load would need 8 + 12 + 12 = 32 bytes and fail.
  EXPECT_EQ(load(fs, books.returnBook, line("abcdef", "", "", "", "ghijkl"), kSpace),
            ErrorCode::None);

  // A field far larger than the budget fails after reading little more than the budget.
  platform::MemoryFileSystem big;
  AddressBook book{"RETADD.DAT", 1};
  // There is no closing quote, so only the budget can end this field before all the data is read.
  const std::string huge = "\"" + std::string(4'000'000, 'x');
  EXPECT_EQ(load(big, book, huge, 1000), ErrorCode::OutOfStringSpace);
  // The bound leaves room for reading ahead by whole buffers, yet is far below the 4,000,000 bytes
  // of the file.
  EXPECT_LT(big.bytesRead, 200'000u);
  EXPECT_TRUE(book.slots[1].name.empty());
}

TEST(BookReader, FailuresOfTheFile) {
  {
    platform::MemoryFileSystem fs;
    AddressBook book{"RETADD.DAT", 1};
    book.count = 3;
    EXPECT_EQ(errorCodeOf([&] { loadBook(fs, book); }), ErrorCode::FileNotFound);
    // The count is reset even when the file cannot be opened, so records of an earlier load do not
    // pass for current ones.
    EXPECT_EQ(book.count, 0);
  }
  {
    platform::MemoryFileSystem fs;
    AddressBook book{"RETADD.DAT", 1};
    fs.readFault = ErrorCode::DeviceIOError;
    fs.readFaultAfter = 10;
    EXPECT_EQ(load(fs, book, kAnn), ErrorCode::DeviceIOError);
    EXPECT_EQ(fs.openNow, 0);
  }
  {
    platform::MemoryFileSystem fs;
    AddressBook book{"RETADD.DAT", 1};
    // The name exists but is marked as a directory, which must give a different code from a
    // missing file.
    fs.put("RETADD.DAT", "").directory = true;
    EXPECT_EQ(errorCodeOf([&] { loadBook(fs, book); }), ErrorCode::PathFileAccessError);
  }
}

}  // namespace
}  // namespace kestrun
