#pragma once

// A book file read as the program loads it, with the place in the file of every record and
// field: for telling what the program makes of a hand-made book, and for taking a record out
// of it with the bytes of the others left as they are.

#include <array>
#include <cstdint>
#include <vector>

#include "books/address_book.h"
#include "books/book_file.h"
#include "platform/platform.h"

namespace kestrun::commands {

struct ScannedField {
  std::uint64_t begin = 0;  // where its reading began (blanks before it included)
  std::uint64_t end = 0;    // after what its reading consumed
};

struct ScannedRecord {
  AddressRecord record;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::array<ScannedField, 5> fields{};
};

struct BookScan {
  // Every whole record from the first byte: the ten that the program loads, and those after
  // them, which it never reads.
  std::vector<ScannedRecord> records;
  std::size_t loaded = 0;  // the records that a load gives the table (ten at most)
  // A load of the book ends the program: "Input past end of file" (the data ends inside a
  // record) or "Out of string space", met while reading field `stopField` (from 0) of record
  // `loaded` + 1.
  ErrorCode stop = ErrorCode::None;
  int stopField = 0;
  // Records after the tenth that were not all counted (too many, or cut short).
  bool countStopped = false;
};

// Reads a book file, open afresh, from its first byte. `stringSpace`: the room that the
// fields of the ten loaded records may take, as for a load. Read failures of the file raise a
// FatalError, as a load's do.
BookScan scanBook(platform::File& file, std::size_t stringSpace = kStringSpaceBytes);

}  // namespace kestrun::commands
