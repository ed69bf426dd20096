#pragma once

// The book files: reading a whole book into its table, and adding one record line at its end.
//
// A record line is five fields, each between double quotes, separated by commas, ended by
// CR LF. The reader also takes unquoted fields, blanks around fields, fields spread over lines
// and a last line without its line end; a byte 26 ends the data for good.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "books/address_book.h"
#include "platform/platform.h"

namespace kestrun {

// The room that the fields of both tables may take together. A load that would pass it stops
// with "Out of string space" while it reads, so a huge or garbage file named like a book
// fails at once instead of exhausting the machine's memory.
inline constexpr std::size_t kStringSpaceBytes = 16u * 1024u * 1024u;

// Buffered, peekable reading of a book file open for reading. A byte 26 looks like the end of
// the file and is never passed.
class BookReader {
 public:
  static constexpr int kEnd = -1;

  explicit BookReader(platform::File& file, std::size_t bufferSize = 64 * 1024);

  // The next byte, or kEnd when no byte is left or the next one is 26. Consumes nothing.
  int peek() {
    if (index_ == length_ && !fill()) return kEnd;
    const std::uint8_t byte = buffer_[index_];
    return byte == 26 ? kEnd : byte;
  }
  // Passes the byte that the last peek gave; only after a peek that gave a byte.
  void advance() { ++index_; }
  std::uint64_t position() const { return bufferStart_ + index_; }
  // Goes to a position read before.
  void rewind(std::uint64_t position);

 private:
  bool fill();

  platform::File& file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;  // file position of buffer_[0]
  std::size_t length_ = 0;
  std::size_t index_ = 0;
  bool endOfFile_ = false;  // the read after the buffer found no more bytes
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

// Adds the record as one line at the end of the book's file (over a byte 26 among its last
// 128 bytes), creating the file when it is missing. The file is locked against other programs
// while the line is placed, the line is on the device before the file is closed, and a failed
// write leaves the file exactly as it was.
void appendAddress(platform::FileSystem& files, const AddressBook& book,
                   const AddressRecord& record);

}  // namespace kestrun
