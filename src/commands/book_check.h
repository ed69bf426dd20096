#pragma once

// What the program makes of a book file, and what a hand-made one got wrong: line ends of LF
// alone, blank lines, UTF-8 text, a double quote that splits a field, more than ten addresses,
// a Ctrl-Z before the end, fields longer than the screens show. And the repair: the book
// written again as the program writes books.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kestrun::commands {

enum class BookKind { Return, Mailing };

// A return book is named RETADD.DAT (in any folder, in any case); every other book is taken
// for a mailing book, whose screens have the narrower room.
BookKind bookKindOf(std::string_view name);

struct BookFinding {
  std::uint64_t offset = 0;  // where in the file
  int line = 0;              // its line, from 1; 0 where the lines were not counted
  std::string text;          // UTF-8
};

struct BookCheck {
  // The book cannot be read at all (missing: "File not found").
  ErrorCode unreadable = ErrorCode::None;
  std::vector<BookFinding> findings;  // in the order of the file
  std::size_t loaded = 0;             // the addresses a load gives
  bool clean() const { return unreadable == ErrorCode::None && findings.empty(); }
};

// The largest book that is looked at line by line and repaired: a book is read whole for it.
inline constexpr std::uint64_t kLargestCheckedBook = 64u * 1024u * 1024u;

// Reads the book as the program loads it and tells, in the order of the file, everything
// that is not as the program itself writes books, and what the program does with it.
BookCheck checkBook(platform::FileSystem& files, std::string_view name);
// The same for a book's bytes in memory.
BookCheck checkBookBytes(std::string_view bytes, BookKind kind);

struct BookRepair {
  bool repaired = false;     // written again (false: nothing to repair, or it failed)
  std::size_t kept = 0;      // the addresses of the new book
  std::string backup;        // where the old file is kept
  std::string rest;          // where the bytes after the addresses are, when they are kept
  std::vector<std::string> notes;  // characters that code page 437 has no place for
};

// The book written again in the program's own format, under its lock: lines ended by CR LF
// (blank lines dropped), every field between double quotes, UTF-8 text in code page 437; the
// addresses that a load gives, at most ten, and the bytes after them in a file of their own
// beside it (BOOK.rest, unless they are only line ends and blanks). The old file is kept as
// BOOK.bak; the new one is written beside it and renamed over it. Failures raise a
// FatalError, and leave the book as it was.
BookRepair repairBook(platform::FileSystem& files, std::string_view name);

}  // namespace kestrun::commands
