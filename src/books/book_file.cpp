#include "books/book_file.h"

#include <algorithm>
#include <array>

#include "console/program_end.h"

namespace kestrun {

namespace {

constexpr int kQuote = 34;
constexpr int kComma = 44;
constexpr int kBlank = 32;
constexpr int kTab = 9;
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr std::uint8_t kEndOfData = 26;
constexpr std::uint64_t kTailBytes = 128;

void check(ErrorCode code, std::source_location where = std::source_location::current()) {
  if (code != ErrorCode::None) raiseFatal(code, where);
}

// Takes the value bytes of a field and refuses more than the room left in the string space.
class CountingSink {
 public:
  explicit CountingSink(std::size_t room) : room_(room) {}
  void put(std::uint8_t) { grow(1); }
  void putBlanks(std::size_t n) { grow(n); }
  std::size_t size() const { return size_; }

 protected:
  void grow(std::size_t n) {
    if (n > room_ - size_) raiseFatal(ErrorCode::OutOfStringSpace);
    size_ += n;
  }

 private:
  std::size_t room_;
  std::size_t size_ = 0;
};

// The same, keeping the bytes in a string reserved to the length a counting pass found.
class CollectingSink : public CountingSink {
 public:
  CollectingSink(std::size_t room, std::size_t expected) : CountingSink(room) {
    value.reserve(expected);
  }
  void put(std::uint8_t byte) {
    grow(1);
    value.push_back(static_cast<char>(byte));
  }
  void putBlanks(std::size_t n) {
    grow(n);
    value.append(n, ' ');
  }
  std::string value;
};

// The value of an unquoted field, built as its bytes come: leading blanks and tabs removed,
// trailing blanks removed, and when what is left begins with a double quote, only the bytes
// between it and the next one (or the end of the value).
template <class Sink>
class UnquotedValue {
 public:
  explicit UnquotedValue(Sink& sink) : sink_(sink) {}

  void put(std::uint8_t byte) {
    switch (state_) {
      case State::Leading:
        if (byte == kBlank || byte == kTab) return;
        if (byte == kQuote) {
          state_ = State::Quoted;
          return;
        }
        state_ = State::Body;
        break;
      case State::Quoted:
        if (byte == kQuote) {
          flushBlanks();
          state_ = State::Closed;
          return;
        }
        break;
      case State::Body:
        break;
      case State::Closed:
        return;
    }
    if (byte == kBlank) {
      ++pendingBlanks_;
      return;
    }
    flushBlanks();
    sink_.put(byte);
  }
  // Blanks still pending at the end are trailing blanks and are dropped.

 private:
  enum class State { Leading, Body, Quoted, Closed };

  void flushBlanks() {
    if (pendingBlanks_ == 0) return;
    sink_.putBlanks(pendingBlanks_);
    pendingBlanks_ = 0;
  }

  Sink& sink_;
  State state_ = State::Leading;
  std::size_t pendingBlanks_ = 0;
};

template <class Sink>
void scanField(BookReader& in, Sink& sink) {
  while (in.peek() == kBlank) in.advance();
  if (in.peek() == BookReader::kEnd) raiseFatal(ErrorCode::InputPastEndOfFile);

  if (in.peek() == kQuote) {
    in.advance();
    for (;;) {
      const int byte = in.peek();
      if (byte == BookReader::kEnd) return;  // no closing quote: the value is what was read
      in.advance();
      if (byte == kQuote) break;
      if (byte != 0) sink.put(static_cast<std::uint8_t>(byte));
    }
    while (in.peek() == kBlank) in.advance();
    const int next = in.peek();
    if (next == kComma) {
      in.advance();
    } else if (next == kCarriageReturn) {
      in.advance();
      if (in.peek() == kLineFeed) in.advance();
    }
    // Any other byte stays unread and begins the next field.
    return;
  }

  UnquotedValue<Sink> value(sink);
  bool afterLineFeed = false;
  for (;;) {
    const int byte = in.peek();
    if (byte == BookReader::kEnd) return;
    if (byte == kComma) {
      in.advance();
      return;
    }
    if (byte == kCarriageReturn && !afterLineFeed) {
      in.advance();
      if (in.peek() == kLineFeed) in.advance();
      return;
    }
    in.advance();
    // Line feeds and NUL bytes are dropped, and so is a carriage return right after a line feed.
    const bool dropped = byte == kLineFeed || byte == 0 || byte == kCarriageReturn;
    afterLineFeed = byte == kLineFeed;
    if (!dropped) value.put(static_cast<std::uint8_t>(byte));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

BookReader::BookReader(platform::File& file, std::size_t bufferSize)
    : file_(file), buffer_(std::max<std::size_t>(bufferSize, 1)) {}

bool BookReader::fill() {
  if (index_ < length_) return true;
  if (endOfFile_) return false;
  bufferStart_ += length_;
  length_ = 0;
  index_ = 0;
  const platform::Result<std::size_t> got = file_.read(buffer_);
  check(got.error);
  length_ = got.value;
  if (length_ == 0) endOfFile_ = true;
  return length_ > 0;
}

void BookReader::rewind(std::uint64_t position) {
  if (position >= bufferStart_ && position <= bufferStart_ + length_) {
    index_ = static_cast<std::size_t>(position - bufferStart_);
    return;
  }
  check(file_.seek(position));
  bufferStart_ = position;
  length_ = 0;
  index_ = 0;
  endOfFile_ = false;
}

bool atEndOfBook(BookReader& reader) { return reader.peek() == BookReader::kEnd; }

std::string readField(BookReader& reader, std::size_t room) {
  // Two passes over the field: the first measures it against the room left without keeping a
  // byte, the second keeps it in a string of exactly that size. So the memory a load takes is
  // what its fields hold, and an oversized field is refused before any of it is allocated.
  const std::uint64_t start = reader.position();
  CountingSink counter(room);
  scanField(reader, counter);
  if (counter.size() == 0) return {};  // nothing to keep: the reader already stands after it
  reader.rewind(start);
  CollectingSink collector(room, counter.size());
  scanField(reader, collector);
  return std::move(collector.value);
}

void loadBook(platform::FileSystem& files, AddressBook& book, std::size_t stringSpace) {
  book.count = 0;
  platform::Result<std::unique_ptr<platform::File>> opened =
      files.open(book.fileName, platform::OpenMode::Read);
  check(opened.error);
  platform::File& file = *opened.value;
  BookReader reader(file);
  const std::size_t otherHeld = book.other != nullptr ? book.other->heldBytes() : 0;

  // A file of more than ten records loads its first ten.
  while (book.count < 10 && !atEndOfBook(reader)) {
    ++book.count;
    AddressRecord& record = book.slots[static_cast<std::size_t>(book.count)];
    for (std::string* field :
         {&record.name, &record.street, &record.city, &record.province, &record.postalCode}) {
      // The old value is replaced either way (a failed read ends the program), so its room
      // goes back to the string space before the new one is read.
      std::string().swap(*field);
      const std::size_t held = otherHeld + book.heldBytes();
      *field = readField(reader, held < stringSpace ? stringSpace - held : 0);
    }
  }
  check(file.close());
}

std::string recordLine(const AddressRecord& record) {
  std::string line;
  line.reserve(record.heldBytes() + 16);
  const std::array<const std::string*, 5> fields{&record.name, &record.street, &record.city,
                                                 &record.province, &record.postalCode};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += '"';
    line += *fields[i];
    line += '"';
  }
  line += "\r\n";
  return line;
}

namespace {

// Reads exactly buffer.size() bytes at the current position, or fails.
ErrorCode readFully(platform::File& file, std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const platform::Result<std::size_t> got = file.read(buffer);
    if (!got.ok()) return got.error;
    if (got.value == 0) return ErrorCode::DeviceIOError;  // the file shrank under us
    buffer = buffer.subspan(got.value);
  }
  return ErrorCode::None;
}

// Puts a file back as it was before a failed append: its old length, and the old bytes where
// the line began to overwrite them. Best effort: the failure that led here is what is reported.
void rollBack(platform::File& file, std::uint64_t oldSize, std::uint64_t position,
              std::span<const std::uint8_t> overwritten) {
  (void)file.truncate(oldSize);
  if (!overwritten.empty() && file.seek(position) == ErrorCode::None) {
    (void)file.write(overwritten);
  }
  (void)file.sync();
}

}  // namespace

void appendAddress(platform::FileSystem& files, const AddressBook& book,
                   const AddressRecord& record) {
  const std::string text = recordLine(record);
  const std::span<const std::uint8_t> line(reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size());

  platform::Result<std::unique_ptr<platform::File>> opened =
      files.open(book.fileName, platform::OpenMode::ReadWriteCreate);
  check(opened.error);
  platform::File& file = *opened.value;

  // Held from choosing the writing position until the close, so that two programs adding to
  // the same book never write at the same place.
  check(file.lock());

  const platform::Result<std::uint64_t> sized = file.size();
  check(sized.error);
  const std::uint64_t size = sized.value;
  const std::uint64_t tailStart = size > kTailBytes ? size - kTailBytes : 0;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - tailStart));
  check(file.seek(tailStart));
  check(readFully(file, tail));

  // The writing position: the first byte 26 among the last 128 bytes, else the end.
  const auto mark = std::find(tail.begin(), tail.end(), kEndOfData);
  const std::uint64_t position = tailStart + static_cast<std::uint64_t>(mark - tail.begin());
  const std::size_t overwrittenLength =
      static_cast<std::size_t>(std::min<std::uint64_t>(size - position, line.size()));
  const std::span<const std::uint8_t> overwritten =
      std::span<const std::uint8_t>(tail).subspan(static_cast<std::size_t>(position - tailStart),
                                                  overwrittenLength);

  ErrorCode failure = file.seek(position);
  if (failure == ErrorCode::None) failure = file.write(line);
  // On the device before the close: a power cut after the menu comes back loses nothing.
  if (failure == ErrorCode::None) failure = file.sync();
  if (failure != ErrorCode::None) {
    rollBack(file, size, position, overwritten);
    raiseFatal(failure);
  }
  check(file.close());
}

}  // namespace kestrun
