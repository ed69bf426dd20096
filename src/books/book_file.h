#pragma once

// The book files: reading a whole book into its table, and adding one record line at its end.
//
// A record line is five fields, each between double quotes, separated by commas, ended by
// CR LF. The reader also takes unquoted fields, blanks around fields, fields spread over lines
// and a last line without its line end; a byte 26 ends the data for good.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "books/address_book.h"
#include "platform/platform.h"

namespace kestrun {

// The room that the fields of both tables may take together. A load that would pass it stops
// with "Out of string space" while it reads, so a huge or garbage file named like a book
// fails at once instead of exhausting the machine's memory.
inline constexpr std::size_t kStringSpaceBytes = 16u * 1024u * 1024u;

// Reading a book file open for reading, a block at a time. A byte 26 looks like the end of the
// file: neither it nor any byte after it is ever handed out.
class BookReader {
 public:
  static constexpr int kEnd = -1;

  explicit BookReader(platform::File& file, std::size_t bufferSize = 64 * 1024);

  // The next byte, or kEnd at the end of the data. Consumes nothing.
  int peek() {
    if (index_ == length_ && !fill()) return kEnd;
    return buffer_[index_];
  }
  // Passes the byte that the last peek gave; only after a peek that gave a byte.
  void advance() { ++index_; }
  // The bytes of the current block not yet passed (never past the end of the data), after
  // reading the next block if this one is used up; empty at the end of the data.
  std::span<const std::uint8_t> available() {
    if (index_ == length_ && !fill()) return {};
    return std::span<const std::uint8_t>(buffer_).subspan(index_, length_ - index_);
  }
  // Passes n bytes of what available() gave.
  void consume(std::size_t n) { index_ += n; }
  // How many bytes have been passed since the reader began: the place of the next byte in the
  // file, for a reader of a file opened afresh.
  std::uint64_t position() const { return passed_ + index_; }

 private:
  bool fill();

  platform::File& file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t length_ = 0;  // bytes of buffer_ that belong to the data
  std::size_t index_ = 0;
  std::uint64_t passed_ = 0;  // bytes of the blocks before this one
  bool ended_ = false;  // no data after this block: the file's end or a byte 26 was met
};

// True when the book has no more data; the next readField starts at the same byte.
bool atEndOfBook(BookReader& reader);

// Reads the next field. "Input past end of file" when the data has ended before it; "Out of
// string space" when its value would hold more than `room` bytes.
std::string readField(BookReader& reader, std::size_t room);

// Reads the book's file from its first byte into slots 1 to n (at most ten records) and sets
// the count to n. Slots above n keep what they held.
void loadBook(platform::FileSystem& files, AddressBook& book,
              std::size_t stringSpace = kStringSpaceBytes);

// The bytes of one record line as it is written: every field verbatim between double quotes.
std::string recordLine(const AddressRecord& record);

// The book `name` opened in `mode` and locked, and still the file of that name: when the
// holder of the lock wrote the book anew and renamed it over the file opened here (an address
// taken out), a line written here would be lost, so the file of that name is opened again
// (five times at most, then "Permission denied"). Every failure raises a FatalError.
std::unique_ptr<platform::File> openLockedBook(platform::FileSystem& files, std::string_view name,
                                               platform::OpenMode mode);

// Adds the record as one line at the end of the book's file (over a byte 26 among its last
// 128 bytes), creating the file when it is missing. The file is locked against other programs
// while its records are counted again and the line is placed: when another program has
// brought the book to ten records since it was loaded, nothing is written and the result is
// false; when it has written the book anew under the same name while the lock was waited for,
// the line goes into that new file. The line is on the device before the file is closed, and a failed write leaves the
// file exactly as it was.
[[nodiscard]] bool appendAddress(platform::FileSystem& files, const AddressBook& book,
                                 const AddressRecord& record);

}  // namespace kestrun
