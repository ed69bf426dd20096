#include "commands/text_lines.h"

#include <cstdint>

#include "commands/charsets.h"
#include "commands/utf8_text.h"
#include "platform/utf8.h"

namespace kestrun::commands {

namespace {

constexpr char kCtrlZ = 26;

// Bytes that no text file of contacts holds: a file that has one is binary.
bool isBinaryByte(std::uint8_t byte) {
  return byte < 32 && byte != '\t' && byte != '\n' && byte != '\r' && byte != kCtrlZ;
}

std::string hexByte(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

}  // namespace

void TextLines::feed(std::string_view bytes) {
  if (encoding_ == Encoding::Unknown) {
    start_.append(bytes);
    // The byte order marks are three bytes at most, but a UTF-32 one begins as UTF-16's does
    // and is told by its fourth; a shorter file is decided at its end.
    if (start_.size() >= 4) decideEncoding();
    return;
  }
  if (encoding_ == Encoding::Utf8) {
    takeBytes(bytes);
  } else {
    takeUtf16(bytes);
  }
}

void TextLines::decideEncoding() {
  std::string bytes;
  bytes.swap(start_);
  const std::string_view first = bytes;
  std::size_t mark = 0;
  encoding_ = Encoding::Utf8;
  if (first.starts_with("\xEF\xBB\xBF")) {
    mark = 3;
  } else if (first.starts_with("\xFF\xFE")) {
    if (first.size() >= 4 && first.substr(2, 2) == std::string_view("\0\0", 2)) {
      throw ContactsFileError{1, "UTF-32 text, which is not read; save it as UTF-8"};
    }
    encoding_ = Encoding::Utf16Little, mark = 2;
  } else if (first.starts_with("\xFE\xFF")) {
    encoding_ = Encoding::Utf16Big, mark = 2;
  }
  feed(first.substr(mark));
}

void TextLines::takeUtf16(std::string_view bytes) {
  std::string pending = pendingUnit_;
  pending.append(bytes);
  std::string text;
  std::size_t i = 0;
  for (; i + 1 < pending.size(); i += 2) {
    const auto a = static_cast<std::uint8_t>(pending[i]);
    const auto b = static_cast<std::uint8_t>(pending[i + 1]);
    const char32_t unit = encoding_ == Encoding::Utf16Little ? (b << 8 | a) : (a << 8 | b);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (highSurrogate_ != 0) platform::appendUtf8(text, 0xFFFD);
      highSurrogate_ = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      platform::appendUtf8(
          text, highSurrogate_ != 0 ? 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00)
                                    : 0xFFFD);
      highSurrogate_ = 0;
      continue;
    }
    if (highSurrogate_ != 0) platform::appendUtf8(text, 0xFFFD);
    highSurrogate_ = 0;
    // A NUL character is as binary in UTF-16 as a NUL byte is elsewhere.
    platform::appendUtf8(text, unit);
  }
  pendingUnit_ = pending.substr(i);
  takeBytes(text);
}

void TextLines::takeBytes(std::string_view bytes) {
  // A Ctrl-Z ends an old DOS text file; a file with bytes after it is no text.
  if (ended_ && !bytes.empty()) {
    throw ContactsFileError{number_ + 1, "binary data (a byte 0x1A): not a text file"};
  }
  for (std::size_t i = 0; i < bytes.size();) {
    if (afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      if (bytes[i] == '\n') {
        ++i;
        continue;
      }
    }
    // The bytes up to the next line end, Ctrl-Z or binary byte are taken in one piece.
    std::size_t end = i;
    while (end < bytes.size()) {
      const auto byte = static_cast<std::uint8_t>(bytes[end]);
      if (byte == '\n' || byte == '\r' || byte == kCtrlZ || isBinaryByte(byte)) break;
      ++end;
    }
    if (line_.size() + (end - i) > kLongestLine) {
      throw ContactsFileError{number_ + 1, "a line of more than 4 MiB: not a contacts file"};
    }
    line_.append(bytes.substr(i, end - i));
    if (end == bytes.size()) break;
    const auto byte = static_cast<std::uint8_t>(bytes[end]);
    i = end + 1;
    if (byte == kCtrlZ) {
      ended_ = true;
      if (i < bytes.size()) {
        throw ContactsFileError{number_ + 1, "binary data (a byte 0x1A): not a text file"};
      }
    } else if (isBinaryByte(byte)) {
      throw ContactsFileError{number_ + 1,
                              "binary data (a byte " + hexByte(byte) + "): not a text file"};
    } else {
      afterCarriageReturn_ = byte == '\r';
      endLine();
    }
  }
}

void TextLines::endLine() {
  ++number_;
  if (isValidUtf8(line_)) {
    onLine_(line_, number_);
  } else {
    if (!noted1252_) {
      notes_.push_back("line " + std::to_string(number_) +
                       ": not UTF-8; read as Windows-1252, as are the later lines that are not "
                       "UTF-8 either");
      noted1252_ = true;
    }
    onLine_(utf8FromWindows1252(line_), number_);
  }
  line_.clear();
}

void TextLines::finish() {
  if (encoding_ == Encoding::Unknown) decideEncoding();
  if (encoding_ != Encoding::Utf8 && (!pendingUnit_.empty() || highSurrogate_ != 0)) {
    pendingUnit_.clear();
    highSurrogate_ = 0;
    takeBytes("\xEF\xBF\xBD");
  }
  if (!line_.empty()) endLine();
}

}  // namespace kestrun::commands
