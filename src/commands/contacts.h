#pragma once

// Contacts as other programs keep them: vCard files (a phone's or a mail program's export) and
// CSV files (a spreadsheet's, or a contacts export). A file is read whole or not at all: one
// that cannot be read (not vCard or CSV, binary bytes, a card or a quoted field cut short)
// gives one message naming its line, and none of its contacts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace kestrun::commands {

// One contact, in UTF-8, as its file gives it.
struct Contact {
  int line = 0;  // where its card or row begins
  std::string name;
  std::vector<std::string> streetLines;  // the street, then a second line (apartment, box)
  std::string city;
  std::string province;
  std::string postalCode;
  std::string country;
  std::string label;  // the address as one formatted text, where the file has no parts
  // Why the contact cannot be taken, though the file can be read (a charset not read).
  std::string refusal;
};

// What a column of a CSV file holds.
enum class Column {
  Skip,
  Name,
  Given,
  Middle,
  Family,
  Prefix,
  Suffix,
  Organisation,
  Street,
  Street2,
  Street3,
  PostBox,
  City,
  Province,
  PostalCode,
  Country,
  Formatted,
};

// The columns named on the command line (--columns): in order, for a file without a header
// row ("name,street,city,province,postal code"), or by the names of its header row
// ("Nombre=name,Calle=street").
struct ColumnChoice {
  std::vector<Column> byPosition;
  std::vector<std::pair<std::string, Column>> byHeader;
  bool given() const { return !byPosition.empty() || !byHeader.empty(); }
};

// Parses a --columns value; false with `error` saying which item is not known.
bool parseColumns(std::string_view text, ColumnChoice& columns, std::string& error);

// What a column name means, as contact exports name their columns ("Home Postal Code",
// "Address 1 - City", "ZIP"); `group` is the address it belongs to ("home", "work", ...).
struct ColumnMeaning {
  Column column = Column::Skip;
  std::string group;
};
ColumnMeaning columnMeaning(std::string_view header);

struct ContactsReading {
  std::vector<Contact> contacts;
  // The file cannot be read: the line (0 for the whole file) and what is wrong. No contact of
  // the file is then given.
  int errorLine = 0;
  std::string error;
  // What the reader did that the user should know (lines read as Windows-1252).
  std::vector<std::string> notes;
  bool ok() const { return error.empty(); }
};

// The largest file read: a contacts export of many thousands with their photos is smaller.
inline constexpr std::uint64_t kLargestContactsFile = 256u * 1024u * 1024u;

// Reads a vCard or CSV file through the platform's files.
ContactsReading readContacts(platform::FileSystem& files, std::string_view name,
                             const ColumnChoice& columns = {});

// The same from bytes in memory (what the file would hold), handed to the reader in blocks of
// `block` bytes (all at once for 0), as a file's reads would.
ContactsReading readContactsFromBytes(std::string_view bytes, const ColumnChoice& columns = {},
                                      std::size_t block = 0);

}  // namespace kestrun::commands
