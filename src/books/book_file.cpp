#include "books/book_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <span>

#include "common/program_end.h"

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
// How often an append opens a book again that was replaced while it waited for the lock.
constexpr int kReopenAttempts = 5;

// Which bytes end a run that a field takes whole.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet byteSet(std::initializer_list<int> members) {
  ByteSet set{};
  for (int b : members) set[static_cast<std::size_t>(b)] = true;
  return set;
}

// Unquoted, the bytes that need a look of their own; all others are plain value bytes.
constexpr ByteSet kUnquotedStops =
    byteSet({kQuote, kComma, kBlank, kTab, kCarriageReturn, kLineFeed, 0});

std::size_t runUntil(std::span<const std::uint8_t> bytes, const ByteSet& stops) {
  std::size_t i = 0;
  while (i < bytes.size() && !stops[bytes[i]]) ++i;
  return i;
}

// Where the closing quote is in these bytes, or their size; found with memchr, as long quoted
// fields are the common case of a big book.
std::size_t quoteIn(std::span<const std::uint8_t> bytes) {
  const void* quote = std::memchr(bytes.data(), kQuote, bytes.size());
  return quote != nullptr
             ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(quote) - bytes.data())
             : bytes.size();
}

std::size_t runOf(std::span<const std::uint8_t> bytes, const ByteSet& members) {
  std::size_t i = 0;
  while (i < bytes.size() && members[bytes[i]]) ++i;
  return i;
}

// The value of a field as it is read, refused as soon as it would pass the room left in the
// string space. A long value is kept in pieces while it is read and joined once at the end,
// so that it is copied once and ends up in a string of exactly its size.
class FieldValue {
 public:
  explicit FieldValue(std::size_t room) : room_(room) {}

  void append(std::span<const std::uint8_t> bytes) {
    grow(bytes.size());
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), roomInPiece());
      current_.append(reinterpret_cast<const char*>(bytes.data()), n);
      bytes = bytes.subspan(n);
    }
  }
  void appendBlanks(std::size_t count) {
    grow(count);
    while (count > 0) {
      const std::size_t n = std::min(count, roomInPiece());
      current_.append(n, ' ');
      count -= n;
    }
  }
  std::string take() {
    if (pieces_.empty()) {
      // A value kept for the whole run holds no more room than it needs.
      if (current_.capacity() > current_.size() + current_.size() / 4 + 64) {
        current_.shrink_to_fit();
      }
      return std::move(current_);
    }
    std::string value;
    value.reserve(size_);
    for (const std::string& piece : pieces_) value += piece;
    value += current_;
    return value;
  }

 private:
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  void grow(std::size_t n) {
    if (n > room_ - size_) raiseFatal(ErrorCode::OutOfStringSpace);
    size_ += n;
  }
  // Room in the current piece, starting a new one when it is full.
  std::size_t roomInPiece() {
    if (current_.size() == kPieceBytes) {
      pieces_.push_back(std::move(current_));
      current_ = std::string();
    }
    if (current_.capacity() < kPieceBytes && current_.size() > kPieceBytes / 16) {
      current_.reserve(kPieceBytes);
    }
    return kPieceBytes - current_.size();
  }

  std::size_t room_;
  std::size_t size_ = 0;
  std::string current_;
  std::vector<std::string> pieces_;
};

// The same rules with nothing kept: for counting the records of a file.
struct NoValue {
  void append(std::span<const std::uint8_t>) {}
  void appendBlanks(std::size_t) {}
};

// The value of an unquoted field, built as its bytes come: leading blanks and tabs removed,
// trailing blanks removed, and when what is left begins with a double quote, only the bytes
// between it and the next one (or the end of the value).
template <class Sink>
class UnquotedValue {
 public:
  explicit UnquotedValue(Sink& sink) : sink_(sink) {}

  // Bytes that are none of blank, tab and double quote.
  void putPlain(std::span<const std::uint8_t> bytes) {
    if (state_ == State::Closed) return;
    if (state_ == State::Leading) state_ = State::Body;
    flushBlanks();
    sink_.append(bytes);
  }
  void putBlanks(std::size_t n) {
    if (state_ == State::Body || state_ == State::Quoted) pendingBlanks_ += n;
  }
  void putTab() {
    static constexpr std::uint8_t kTabByte = kTab;
    if (state_ != State::Leading) putPlain(std::span<const std::uint8_t>(&kTabByte, 1));
  }
  void putQuote() {
    static constexpr std::uint8_t kQuoteByte = kQuote;
    switch (state_) {
      case State::Leading:
        state_ = State::Quoted;
        return;
      case State::Quoted:
        flushBlanks();
        state_ = State::Closed;
        return;
      case State::Body:
        putPlain(std::span<const std::uint8_t>(&kQuoteByte, 1));
        return;
      case State::Closed:
        return;
    }
  }
  // Blanks still pending at the end are trailing blanks and are dropped.

 private:
  enum class State { Leading, Body, Quoted, Closed };

  void flushBlanks() {
    if (pendingBlanks_ == 0) return;
    sink_.appendBlanks(pendingBlanks_);
    pendingBlanks_ = 0;
  }

  Sink& sink_;
  State state_ = State::Leading;
  std::size_t pendingBlanks_ = 0;
};

constexpr ByteSet kBlanks = byteSet({kBlank});
constexpr ByteSet kDroppedUnquoted = byteSet({kLineFeed, 0});

// One pass over the field: whole runs of value bytes are taken from the block at a time.
template <class Sink>
void scanField(BookReader& in, Sink& sink) {
  while (in.peek() == kBlank) in.advance();
  if (in.peek() == BookReader::kEnd) raiseFatal(ErrorCode::InputPastEndOfFile);

  if (in.peek() == kQuote) {
    in.advance();
    for (;;) {
      const std::span<const std::uint8_t> bytes = in.available();
      if (bytes.empty()) return;  // no closing quote: the value is what was read
      const std::size_t end = quoteIn(bytes);
      // The value bytes up to there, without their NUL bytes.
      for (std::size_t from = 0; from < end;) {
        const void* nul = std::memchr(bytes.data() + from, 0, end - from);
        const std::size_t to =
            nul != nullptr
                ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes.data())
                : end;
        sink.append(bytes.subspan(from, to - from));
        from = to;
        while (from < end && bytes[from] == 0) ++from;
      }
      in.consume(end);
      if (end < bytes.size()) {
        in.consume(1);  // the closing quote
        break;
      }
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
    const std::span<const std::uint8_t> bytes = in.available();
    if (bytes.empty()) return;
    if (const std::size_t run = runUntil(bytes, kUnquotedStops); run > 0) {
      value.putPlain(bytes.first(run));
      in.consume(run);
      afterLineFeed = false;
      continue;
    }
    const std::uint8_t byte = bytes[0];
    if (byte == kBlank) {
      const std::size_t run = runOf(bytes, kBlanks);
      value.putBlanks(run);
      in.consume(run);
      afterLineFeed = false;
      continue;
    }
    if (byte == kLineFeed || byte == 0) {
      // Line feeds and NUL bytes are dropped, and so is a carriage return right after a line
      // feed.
      const std::size_t run = runOf(bytes, kDroppedUnquoted);
      afterLineFeed = bytes[run - 1] == kLineFeed;
      in.consume(run);
      continue;
    }
    in.consume(1);
    if (byte == kComma) return;
    if (byte == kCarriageReturn) {
      if (!afterLineFeed) {
        if (in.peek() == kLineFeed) in.advance();
        return;
      }
    } else if (byte == kTab) {
      value.putTab();
    } else {
      value.putQuote();
    }
    afterLineFeed = false;
  }
}

// The records of a book from its first byte, at most ten: `onRecord` is called with the
// record's number (from 1) and then reads its five fields. Gives the number of records.
template <class OnRecord>
int readRecords(BookReader& reader, OnRecord&& onRecord) {
  int count = 0;
  // A file of more than ten records loads its first ten.
  while (count < 10 && !atEndOfBook(reader)) {
    ++count;
    onRecord(count);
  }
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

BookReader::BookReader(platform::File& file, std::size_t bufferSize)
    : file_(file), buffer_(std::max<std::size_t>(bufferSize, 1)) {}

bool BookReader::fill() {
  if (index_ < length_) return true;
  if (ended_) return false;
  passed_ += length_;
  index_ = 0;
  length_ = 0;
  const platform::Result<std::size_t> got = file_.read(buffer_);
  raiseOnError(got.error);
  if (got.value == 0) {
    ended_ = true;
    return false;
  }
  const void* mark = std::memchr(buffer_.data(), kEndOfData, got.value);
  length_ = mark != nullptr
                ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - buffer_.data())
                : got.value;
  if (mark != nullptr) ended_ = true;
  return length_ > 0;
}

bool atEndOfBook(BookReader& reader) { return reader.peek() == BookReader::kEnd; }

std::string readField(BookReader& reader, std::size_t room) {
  FieldValue value(room);
  scanField(reader, value);
  return value.take();
}

void loadBook(platform::FileSystem& files, AddressBook& book, std::size_t stringSpace) {
  book.count = 0;
  platform::Result<std::unique_ptr<platform::File>> opened =
      files.open(book.fileName, platform::OpenMode::Read);
  raiseOnError(opened.error);
  platform::File& file = *opened.value;
  BookReader reader(file);
  const std::size_t otherHeld = book.other != nullptr ? book.other->heldBytes() : 0;

  readRecords(reader, [&](int number) {
    book.count = number;
    AddressRecord& record = book.slots[static_cast<std::size_t>(number)];
    for (std::string AddressRecord::*field : kRecordFields) {
      // The old value is replaced either way (a failed read ends the program), so its room
      // goes back to the string space before the new one is read.
      std::string().swap(record.*field);
      const std::size_t held = otherHeld + book.heldBytes();
      record.*field = readField(reader, held < stringSpace ? stringSpace - held : 0);
    }
  });
  raiseOnError(file.close());
}

std::string recordLine(const AddressRecord& record) {
  std::string line;
  line.reserve(record.heldBytes() + 16);
  for (std::string AddressRecord::*field : kRecordFields) {
    if (field != kRecordFields.front()) line += ',';
    line += '"';
    line += record.*field;
    line += '"';
  }
  line += "\r\n";
  return line;
}

namespace {

// Counts the records from the reader's place to the end of the data, exactly as a load reads
// them (at most ten), keeping none of their bytes.
int countRecords(BookReader& reader) {
  NoValue none;
  return readRecords(reader, [&](int) {
    for (std::size_t field = 0; field < kRecordFields.size(); ++field) scanField(reader, none);
  });
}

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

std::unique_ptr<platform::File> openLockedBook(platform::FileSystem& files, std::string_view name,
                                               platform::OpenMode mode) {
  for (int attempt = 1;; ++attempt) {
    platform::Result<std::unique_ptr<platform::File>> opened = files.open(name, mode);
    raiseOnError(opened.error);
    raiseOnError(opened.value->lock());
    if (!opened.value->replaced()) return std::move(opened.value);
    raiseOnError(opened.value->close());
    if (attempt == kReopenAttempts) raiseFatal(ErrorCode::PermissionDenied);
  }
}

bool appendAddress(platform::FileSystem& files, const AddressBook& book,
                   const AddressRecord& record) {
  const std::string text = recordLine(record);
  const std::span<const std::uint8_t> line(reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size());

  // Locked from counting the records until the close, so that two programs adding to the same
  // book never write at the same place, nor both add the tenth address.
  const std::unique_ptr<platform::File> opened =
      openLockedBook(files, book.fileName, platform::OpenMode::ReadWriteCreate);
  platform::File& file = *opened;

  // Another program may have added to the book since it was loaded before the form.
  {
    BookReader reader(file);
    if (countRecords(reader) == 10) {
      raiseOnError(file.close());
      return false;
    }
  }

  const platform::Result<std::uint64_t> sized = file.size();
  raiseOnError(sized.error);
  const std::uint64_t size = sized.value;
  const std::uint64_t tailStart = size > kTailBytes ? size - kTailBytes : 0;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - tailStart));
  raiseOnError(file.seek(tailStart));
  raiseOnError(readFully(file, tail));

  // The writing position: the first byte 26 among the last 128 bytes, else the end.
  const auto mark = std::find(tail.begin(), tail.end(), kEndOfData);
  const std::uint64_t position = tailStart + static_cast<std::uint64_t>(mark - tail.begin());
  const std::size_t overwrittenLength =
      static_cast<std::size_t>(std::min<std::uint64_t>(size - position, line.size()));
  const std::span<const std::uint8_t> overwritten = std::span<const std::uint8_t>(tail).subspan(
      static_cast<std::size_t>(position - tailStart), overwrittenLength);

  ErrorCode failure = file.seek(position);
  if (failure == ErrorCode::None) failure = file.write(line);
  // On the device before the close: a power cut after the menu comes back loses nothing.
  if (failure == ErrorCode::None) failure = file.sync();
  if (failure != ErrorCode::None) {
    rollBack(file, size, position, overwritten);
    raiseFatal(failure);
  }
  raiseOnError(file.close());
  return true;
}

}  // namespace kestrun
