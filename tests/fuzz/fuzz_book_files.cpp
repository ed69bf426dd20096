// The book files from arbitrary bytes: both books load (or fail with their report) within the
// string space; the reader gives the same fields and the same end through a buffer of one byte
// as through a large one; an append, with a fault of the file system armed, leaves the file as
// it was or as it was with the line placed; and a line added to a book that loads cleanly
// reads back as the record that was added.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "books/add_address.h"
#include "books/book_file.h"
#include "fuzz_check.h"
#include "platform/memory/memory_files.h"
#include "support/fatal_error.h"

namespace {

using namespace kestrun;
using kestrun::testing::errorCodeOf;

struct Reading {
  std::vector<std::string> fields;
  ErrorCode end = ErrorCode::None;
  bool operator==(const Reading&) const = default;
};

// The fields as a load reads them (ten records at most), through a buffer of this size.
Reading readAll(const std::string& bytes, std::size_t bufferSize, std::size_t room) {
  platform::MemoryFileSystem files;
  files.put("BOOK", bytes);
  auto opened = files.open("BOOK", platform::OpenMode::Read);
  Reading reading;
  reading.end = errorCodeOf([&] {
    BookReader reader(*opened.value, bufferSize);
    std::size_t used = 0;
    for (int record = 0; record < 10 && !atEndOfBook(reader); ++record) {
      for (int field = 0; field < 5; ++field) {
        reading.fields.push_back(readField(reader, room - used));
        used += reading.fields.back().size();
      }
    }
  });
  return reading;
}

// Where a line goes: over the first byte 26 among the last 128 bytes, else at the end; the
// file is never shortened.
std::string placed(const std::string& old, const std::string& line) {
  const std::size_t tail = old.size() > 128 ? old.size() - 128 : 0;
  const std::size_t mark = old.find('\x1a', tail);
  const std::size_t at = mark == std::string::npos ? old.size() : mark;
  std::string result = old.substr(0, at) + line;
  if (at + line.size() < old.size()) result += old.substr(at + line.size());
  return result;
}

AddressRecord fuzzedRecord(FuzzedDataProvider& in) {
  AddressRecord record;
  for (std::string AddressRecord::*field : kRecordFields) {
    record.*field = storableField(in.ConsumeRandomLengthString(40));
  }
  return record;
}

// Appends a fuzzed record to `old` with a fault armed. `written`: old is a book as the program
// writes it (record lines, perhaps a byte 26 after them), so the line must load back.
void appendUnderAFault(FuzzedDataProvider& in, const std::string& old, bool written) {
  const AddressRecord record = fuzzedRecord(in);
  platform::MemoryFileSystem files;
  files.put("RETADD.DAT", old);
  const int fault = in.ConsumeIntegralInRange(0, 6);
  const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, old.size() + 300);
  switch (fault) {
    case 1:
      files.freeSpace = at;
      break;
    case 2:
      files.writeFault = ErrorCode::DeviceIOError;
      break;
    case 3:
      files.syncFault = ErrorCode::DiskNotReady;
      break;
    case 4:
      files.closeFault = ErrorCode::DeviceIOError;
      break;
    case 5:
      files.readFault = ErrorCode::DeviceIOError;
      files.readFaultAfter = at;
      break;
    case 6:
      files.file("RETADD.DAT").lockedByOther = true;
      break;
    default:
      break;
  }

  const std::string line = recordLine(record);
  const std::string withLine = placed(old, line);
  bool added = false;
  const ErrorCode error = errorCodeOf([&] {
    added = appendAddress(files, AddressBook{"RETADD.DAT", 1}, record);
  });
  const std::string& after = files.contents("RETADD.DAT");
  REQUIRE(files.openNow == 0);
  if (error == ErrorCode::None) {
    REQUIRE(after == (added ? withLine : old));
    REQUIRE(files.file("RETADD.DAT").durable == after);
  } else if (fault == 4) {
    // Written and flushed; only the close failed.
    REQUIRE(after == old || after == withLine);
  } else {
    REQUIRE(after == old);
  }
  if (!written) return;

  // A book as the program writes it takes the line unless it holds ten, and loads it back.
  AddressBook before{"RETADD.DAT", 1};
  platform::MemoryFileSystem clean;
  clean.put("RETADD.DAT", old);
  loadBook(clean, before, SIZE_MAX);
  if (error == ErrorCode::None) REQUIRE(added == (before.count < 10));
  if (!added) return;
  AddressBook reloaded{"RETADD.DAT", 1};
  clean.put("RETADD.DAT", after);
  loadBook(clean, reloaded, SIZE_MAX);
  REQUIRE(reloaded.count == before.count + 1);
  REQUIRE(reloaded.slots[static_cast<std::size_t>(reloaded.count)] == record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // A small string space now and then, so that its refusal is reached too.
  const std::size_t room =
      in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(0, 512) : kStringSpaceBytes;
  const std::string returnBytes = in.ConsumeRandomLengthString(4096);
  const std::string mailingBytes = in.ConsumeRandomLengthString(4096);

  // Both books of one run share the string space.
  platform::MemoryFileSystem files;
  files.put("RETADD.DAT", returnBytes);
  files.put("MAILADD.DAT", mailingBytes);
  Books books;
  for (AddressBook* book : {&books.returnBook, &books.mailingBook, &books.returnBook}) {
    const ErrorCode error = errorCodeOf([&] { loadBook(files, *book, room); });
    REQUIRE(error == ErrorCode::None || error == ErrorCode::InputPastEndOfFile ||
            error == ErrorCode::OutOfStringSpace);
    REQUIRE(book->count >= 0 && book->count <= 10);
    REQUIRE(books.returnBook.heldBytes() + books.mailingBook.heldBytes() <= room);
    REQUIRE(files.openNow == 0);
  }

  // The same fields and the same end through any buffer.
  const Reading large = readAll(returnBytes, 64 * 1024, room);
  for (std::size_t bufferSize : {1u, 2u, 7u})
    REQUIRE(readAll(returnBytes, bufferSize, room) == large);

  if (in.ConsumeBool()) {
    appendUnderAFault(in, returnBytes, false);
  } else {
    std::string written;
    for (int n = in.ConsumeIntegralInRange(0, 10); n > 0; --n)
      written += recordLine(fuzzedRecord(in));
    if (in.ConsumeBool()) written += '\x1a';
    appendUnderAFault(in, written, true);
  }
  return 0;
}
