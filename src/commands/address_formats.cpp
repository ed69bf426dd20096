/*
 * Turns a loaded book into the text of a CSV or a vCard file. Both writers walk slots 1 to the
 * count and turn each field from code page 437 into UTF-8 before quoting or escaping it, so the
 * tests for special characters see the final text. A book without records gives the header row
 * alone as CSV and an empty text as vCard.
 */
#include "commands/address_formats.h"

#include "commands/text_cp437.h"
#include "commands/utf8_text.h"

namespace kestrun::commands {

namespace {

std::string csvField(const std::string& cp437) {
  const std::string text = utf8FromCp437(cp437);
  // Empty fields, semicolons, tabs and a blank at either end bring quotes too. An inner quote is
  // doubled: 5" pipe becomes "5"" pipe".
  const bool quoted = text.empty() || text.find_first_of(",\"\r\n;\t") != std::string::npos ||
                      text.front() == ' ' || text.back() == ' ';
  if (!quoted) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

std::string vcardText(const std::string& cp437) {
  std::string text;
  for (char c : utf8FromCp437(cp437)) {
    if (c == '\\' || c == ',' || c == ';') text += '\\';
    text += c;
  }
  return text;
}

// A content line folded after 75 bytes, never inside a character: the continuation lines
// begin with a blank.
std::string folded(std::string_view line) {
  std::string text;
  std::size_t width = 0;
  while (!line.empty()) {
    std::size_t length = validUtf8Length(line);
    // A byte that starts no valid character is taken alone; with a length of 0 the loop would
    // never end.
    if (length == 0) length = 1;
    if (width + length > 75) {
      text += "\r\n ";
      // The blank that opens a continuation line counts towards its 75 bytes: 80 plain letters
      // give a line of 75, then a blank and 5.
      width = 1;
    }
    text.append(line.substr(0, length));
    width += length;
    line.remove_prefix(length);
  }
  return text + "\r\n";
}

}  // namespace

std::string csvOfBook(const AddressBook& book) {
  std::string text = "Name,Street,City,Province,Postal Code\r\n";
  for (int n = 1; n <= book.count; ++n) {
    const AddressRecord& record = book.slots[static_cast<std::size_t>(n)];
    bool first = true;
    for (std::string AddressRecord::*field : kRecordFields) {
      if (!first) text += ',';
      first = false;
      text += csvField(record.*field);
    }
    text += "\r\n";
  }
  return text;
}

std::string vcardOfBook(const AddressBook& book) {
  std::string text;
  for (int n = 1; n <= book.count; ++n) {
    const AddressRecord& record = book.slots[static_cast<std::size_t>(n)];
    text += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    text += folded("FN:" + vcardText(record.name));
    // Post office box; extended address; street; locality; region; postal code; country.
    text += folded("ADR:;;" + vcardText(record.street) + ";" + vcardText(record.city) + ";" +
                   vcardText(record.province) + ";" + vcardText(record.postalCode) + ";");
    text += "END:VCARD\r\n";
  }
  return text;
}

}  // namespace kestrun::commands
