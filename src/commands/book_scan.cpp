/*
 * Reads a book record by record with the program's own readField and notes the position before and
 * after each field. A record joins the list once its fields are all read. Data that ends or room
 * that runs out inside one of the first ten is kept as `stop`, since a load would end there;
 * further on it just ends the count.
 */
#include "commands/book_scan.h"

#include "common/program_end.h"

namespace kestrun::commands {

namespace {

// Records after the tenth are counted up to these.
constexpr std::size_t kMostCounted = 100'000;
constexpr std::size_t kCountedFieldBytes = 16u * 1024u * 1024u;

}  // namespace

BookScan scanBook(platform::File& file, std::size_t stringSpace) {
  BookScan scan;
  BookReader reader(file);
  std::size_t held = 0;
  std::size_t extraHeld = 0;
  while (!atEndOfBook(reader)) {
    const bool beyondTen = scan.records.size() >= 10;
    if (beyondTen && scan.records.size() >= 10 + kMostCounted) {
      scan.countStopped = true;
      break;
    }
    ScannedRecord record;
    record.begin = reader.position();
    for (std::size_t i = 0; i < kRecordFields.size(); ++i) {
      record.fields[i].begin = reader.position();
      try {
        // The two groups have budgets of their own, so records past the tenth cannot use up the
        // room of a load. With 30 of 100 bytes used, 70 are left; a full budget gives 0 instead of
        // wrapping round.
        const std::size_t used = beyondTen ? extraHeld : held;
        const std::size_t room = beyondTen ? kCountedFieldBytes : stringSpace;
        std::string value = readField(reader, used < room ? room - used : 0);
        (beyondTen ? extraHeld : held) += value.size();
        record.record.*kRecordFields[i] = std::move(value);
      } catch (const FatalError& error) {
        if (error.code != ErrorCode::InputPastEndOfFile &&
            error.code != ErrorCode::OutOfStringSpace) {
          throw;
        }
        if (beyondTen) {
          scan.countStopped = error.code == ErrorCode::OutOfStringSpace;
        } else {
          scan.stop = error.code;
          scan.stopField = static_cast<int>(i);
        }
        return scan;
      }
      record.fields[i].end = reader.position();
    }
    record.end = reader.position();
    scan.records.push_back(std::move(record));
    if (!beyondTen) scan.loaded = scan.records.size();
  }
  return scan;
}

}  // namespace kestrun::commands
