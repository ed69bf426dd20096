#pragma once

// The lines of another program's text file, as UTF-8, from its bytes a block at a time: a
// byte order mark says UTF-8, UTF-16 little or big endian; without one, each line is UTF-8
// when it is valid UTF-8 and Windows-1252 (the charset of spreadsheets saved on Windows)
// when it is not. Lines end with LF, CR LF or CR alone; a Ctrl-Z ends the text (old DOS
// files) when it is the last byte. Binary bytes and overlong lines end the reading with a
// ContactsFileError.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun::commands {

// A file that cannot be read as contacts: the line, and what is wrong there.
struct ContactsFileError {
  int line;
  std::string message;
};

class TextLines {
 public:
  // The longest line: a contacts file has short lines, but for photos folded over many.
  static constexpr std::size_t kLongestLine = 4u * 1024u * 1024u;

  // `onLine` gets each line (without its end) and its number, from 1.
  explicit TextLines(std::function<void(std::string_view, int)> onLine)
      : onLine_(std::move(onLine)) {}

  void feed(std::string_view bytes);
  // The end of the file: the last line, if it has no line end.
  void finish();

  // What was done that the user should know.
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  enum class Encoding { Unknown, Utf8, Utf16Little, Utf16Big };

  void decideEncoding();                   // from the first bytes, kept in start_
  void takeBytes(std::string_view bytes);  // text in UTF-8 or in 8-bit bytes
  void takeUtf16(std::string_view bytes);
  void endLine();

  std::function<void(std::string_view, int)> onLine_;
  Encoding encoding_ = Encoding::Unknown;
  std::string start_;  // the first bytes, until the byte order mark is known
  std::string line_;
  std::string pendingUnit_;      // a UTF-16 code unit cut by the end of a block
  char32_t highSurrogate_ = 0;   // the first half of a UTF-16 pair
  bool afterCarriageReturn_ = false;
  bool ended_ = false;  // a Ctrl-Z was met
  bool noted1252_ = false;
  int number_ = 0;
  std::vector<std::string> notes_;
};

}  // namespace kestrun::commands
