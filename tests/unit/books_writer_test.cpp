/*
 * Tests how one address is added to a book file, on a file system held in memory. A typical test
 * puts the book's starting bytes in place, sets a fault if it needs one, calls appendAddress,
 * straight or through append(), and compares the resulting file byte by byte. Two tests also read
 * the file back with loadBook, so that the writer and the loader have to agree on quotes, commas
 * and line ends. Several check that openNow is 0 afterwards, on success as on failure, so a handle
 * left open shows up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/add_address.h"
#include "books/book_file.h"
#include "platform/memory/memory_files.h"
#include "support/fatal_error.h"

namespace kestrun {
namespace {

using testing::errorCodeOf;

const AddressRecord kBea{"Bea Marsh", "4 Quay St, Unit 2", "Lowmoor", "NS", "B3K 2Z9"};
// This line is 58 bytes long: 42 of text, ten quotes, four commas and the line end. The position
// and disk space cases below depend on that length. The comma inside the street shows that the
// quotes, not the commas alone, mark where a field ends.
const std::string kBeaLine =
    "\"Bea Marsh\",\"4 Quay St, Unit 2\",\"Lowmoor\",\"NS\",\"B3K 2Z9\"\r\n";

// Appends to the return book; the code the append ended with, None when it ended normally.
ErrorCode append(platform::MemoryFileSystem& fs, const AddressRecord& record) {
  const AddressBook book{"RETADD.DAT", 1};
  // appendAddress returns false for a full book and throws for a failure. When it throws, the
  // expectation around it is not reached, so a failure shows up as its code alone.
  return errorCodeOf(
      [&] { EXPECT_TRUE(appendAddress(fs, book, record)) << "refused as a full book"; });
}

TEST(BookWriter, RecordLineBytes) {
  EXPECT_EQ(recordLine(kBea), kBeaLine);
  EXPECT_EQ(recordLine(AddressRecord{}), "\"\",\"\",\"\",\"\",\"\"\r\n");
}

TEST(BookWriter, RoundTripReadsBackTheSameFields) {
  // Blanks at the ends, commas, a tab, a line break inside a field, bytes above 127 and a field of
  // 300 characters must come back unchanged, since the quotes protect them.
  const std::vector<AddressRecord> records{
      kBea,
      AddressRecord{},
      AddressRecord{"  lead and trail  ", ",", ",,a,", "tab\there", std::string(300, 'z')},
      AddressRecord{"\x81\xe9\xff", "x", "", "line\r\nbreak", "y"},
  };
  platform::MemoryFileSystem fs;
  fs.put("RETADD.DAT", "");
  for (const AddressRecord& record : records) ASSERT_EQ(append(fs, record), ErrorCode::None);

  AddressBook book{"RETADD.DAT", 1};
  loadBook(fs, book);
  ASSERT_EQ(book.count, static_cast<int>(records.size()));
  // Slots are numbered from 1, so record i is expected in slot i + 1.
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(book.slots[i + 1], records[i]) << i;
}

// The new line starts at the first byte 26 within the last 128 bytes of the file, or at the end of
// the file when those bytes hold none.
TEST(BookWriter, WritingPosition) {
  const std::string eof(1, '\x1a');
  // With the byte 26 before it this makes 201 bytes. The last 128 begin at offset 73, so the mark
  // at offset 0 is out of reach and the line goes to the end.
  const std::string old200(200, 'o');
  // The last case in numbers: the 58-byte line starts over the byte 26 and covers that byte and 57
  // of the 100 k's, so 100 - 58 + 1 = 43 of them stay and the file keeps its 159 bytes.
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // clang-format off
  const std::vector<Case> cases{
      {"end of a file without byte 26", kBeaLine, kBeaLine + kBeaLine},
      {"over a byte 26 at the end", kBeaLine + eof, kBeaLine + kBeaLine},
      {"first byte 26 of the last 128", kBeaLine + eof + "c" + eof, kBeaLine + kBeaLine},
      {"a byte 26 before the last 128 bytes is passed by",
       eof + old200, eof + old200 + kBeaLine},
      {"bytes past the new line stay: the file is never shortened",
       kBeaLine + eof + std::string(100, 'k'),
       kBeaLine + kBeaLine + std::string(100 - kBeaLine.size() + 1, 'k')},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem fs;
    fs.put("RETADD.DAT", c.before);
    EXPECT_EQ(append(fs, kBea), ErrorCode::None);
    EXPECT_EQ(fs.contents("RETADD.DAT"), c.after);
    // The durable bytes are what a sync has put on the device; they must match the contents, not
    // lag behind them.
    EXPECT_EQ(fs.file("RETADD.DAT").durable, c.after) << "not synced before the close";
    EXPECT_EQ(fs.openNow, 0);
  }
}

TEST(BookWriter, RecordsAreCountedAgainUnderTheLock) {
  // The file as another program may have left it since the load before the form.
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += kBeaLine;
  const std::string nine = ten.substr(kBeaLine.size());
  // In the case with three more lines after this byte, 174 bytes follow it, more than 128. The
  // count therefore stops at nine while the new line still goes to the end of the file.
  const std::string eof(1, '\x1a');
  struct Case {
    const char* what;
    std::string before;
    ErrorCode error;
    bool added;
  };
  const std::vector<Case> cases{
      {"nine", nine, ErrorCode::None, true},
      // Records after a byte 26 are not counted, as they are not loaded.
      {"nine, a byte 26, three more", nine + eof + kBeaLine + kBeaLine + kBeaLine, ErrorCode::None,
       true},
      {"ten", ten, ErrorCode::None, false},
      {"twelve", ten + kBeaLine + kBeaLine, ErrorCode::None, false},
      // Fifty fields in five lines are ten records to the loader.
      {"ten records on five lines",
       [&] {
         std::string lines;
         for (int i = 0; i < 5; ++i) {
           // Cutting the two bytes of the line end and adding a comma puts two records, ten
           // fields, on one line.
           lines += kBeaLine.substr(0, kBeaLine.size() - 2) + "," + kBeaLine;
         }
         return lines;
       }(),
       ErrorCode::None, false},
      {"a last record cut short", nine + "\"a\",\"b\"\r\n", ErrorCode::InputPastEndOfFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem fs;
    fs.put("RETADD.DAT", c.before);
    bool added = false;
    EXPECT_EQ(errorCodeOf([&] {
                added = appendAddress(fs, AddressBook{"RETADD.DAT", 1}, kBea);
              }),
              c.error);
    EXPECT_EQ(added, c.added);
    // A refused or failed add must leave the bytes alone, also when the count itself runs into a
    // record cut short.
    EXPECT_EQ(fs.contents("RETADD.DAT"), c.added ? c.before + kBeaLine : c.before);
    EXPECT_EQ(fs.openNow, 0);
  }
}

TEST(BookWriter, MissingFileIsCreated) {
  platform::MemoryFileSystem fs;
  EXPECT_EQ(append(fs, kBea), ErrorCode::None);
  EXPECT_EQ(fs.contents("RETADD.DAT"), kBeaLine);

  platform::MemoryFileSystem full;
  // The book cannot be created here, so the error must come through and no empty file may stay
  // behind.
  full.createFault = ErrorCode::TooManyFiles;
  EXPECT_EQ(append(full, kBea), ErrorCode::TooManyFiles);
  EXPECT_FALSE(full.exists("RETADD.DAT"));
}

TEST(BookWriter, FailedAppendLeavesTheFileAsItWas) {
  const std::string eof(1, '\x1a');
  struct Fault {
    const char* what;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*arm)(platform::MemoryFileSystem&);
    ErrorCode expected;
  };
  // clang-format off
  const std::vector<Fault> faults{
      {"disk fills in the middle of the line",
       [](platform::MemoryFileSystem& fs) { fs.freeSpace = 7; }, ErrorCode::DiskFull},
      {"disk already full", [](platform::MemoryFileSystem& fs) { fs.freeSpace = 0; },
       ErrorCode::DiskFull},
      {"write refused", [](platform::MemoryFileSystem& fs) { fs.writeFault = ErrorCode::DeviceIOError; },
       ErrorCode::DeviceIOError},
      {"flush to the device fails",
       [](platform::MemoryFileSystem& fs) { fs.syncFault = ErrorCode::DeviceIOError; },
       ErrorCode::DeviceIOError},
      {"another program holds the lock",
       [](platform::MemoryFileSystem& fs) { fs.file("RETADD.DAT").lockedByOther = true; },
       ErrorCode::PermissionDenied},
      {"read-only file",
       [](platform::MemoryFileSystem& fs) { fs.file("RETADD.DAT").readOnly = true; },
       ErrorCode::PathFileAccessError},
      {"a directory of that name",
       [](platform::MemoryFileSystem& fs) { fs.file("RETADD.DAT").directory = true; },
       ErrorCode::PathFileAccessError},
      {"write-protected disk",
       [](platform::MemoryFileSystem& fs) { fs.openFault = ErrorCode::PermissionDenied; },
       ErrorCode::PermissionDenied},
  };
  // clang-format on
  // With and without a byte 26 that the line would overwrite, and bytes after it.
  for (const std::string& before :
       {kBeaLine, kBeaLine + eof, kBeaLine + eof + "tail bytes after the mark"}) {
    // The 58-byte line makes the three starting books grow by 58, 57 and 32 bytes, so 7 bytes of
    // free space run out with each of them.
    for (const Fault& fault : faults) {
      SCOPED_TRACE(fault.what);
      platform::MemoryFileSystem fs;
      fs.put("RETADD.DAT", before);
      // The fault is set after the file is put there, since the lock, read-only and directory
      // marks sit on the file's own entry.
      fault.arm(fs);
      EXPECT_EQ(append(fs, kBea), fault.expected);
      // Where the line would start over a byte 26, cutting the file back to its old length is not
      // enough: the overwritten bytes have to be put back too.
      EXPECT_EQ(fs.contents("RETADD.DAT"), before);
      EXPECT_EQ(fs.openNow, 0);
    }
  }
}

TEST(BookWriter, TypedFieldsThatTheFormatCannotCarry) {
  EXPECT_EQ(storableField("say \"hi\"\x1a!"), "say 'hi'!");
  // The length of 3 is given because a string built from the literal alone would end at the NUL.
  EXPECT_EQ(storableField(std::string("a\0b", 3)), "ab");

  // Whatever is typed, the stored line reads back as the same five fields.
  const AddressRecord typed{storableField("\"quoted\""), storableField("x\x1a"), "a, b", "", ""};
  platform::MemoryFileSystem fs;
  fs.put("RETADD.DAT", "");
  ASSERT_EQ(append(fs, typed), ErrorCode::None);
  AddressBook book{"RETADD.DAT", 1};
  loadBook(fs, book);
  EXPECT_EQ(book.count, 1);
  EXPECT_EQ(book.slots[1], typed);
}

}  // namespace
}  // namespace kestrun
