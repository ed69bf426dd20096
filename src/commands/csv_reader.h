#pragma once

// CSV files (RFC 4180), a line at a time: fields separated by commas (or by the semicolons or
// tabs that the first row uses instead), double quotes around a field that holds them, a
// doubled quote for a quote, line breaks inside quotes. The first row names the columns as
// contact exports do (Google's, Outlook's, Thunderbird's, a spreadsheet's own), or the
// columns are named on the command line. A row is one contact. A quote that is never closed
// throws a ContactsFileError naming the line where it opened.

#include <string>
#include <string_view>
#include <vector>

#include "commands/contacts.h"

namespace kestrun::commands {

class CsvReader {
 public:
  explicit CsvReader(ColumnChoice columns) : columns_(std::move(columns)) {}

  void line(std::string_view text, int number);
  void finish();

  std::vector<Contact>& contacts() { return contacts_; }

 private:
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
  struct Mapped {
    Column column = Column::Skip;
    std::size_t group = 0;  // index into groups_
  };

  void endRecord();
  void takeHeader(const std::vector<std::string>& cells);
  void takeRow(const std::vector<std::string>& cells);

  ColumnChoice columns_;
  char delimiter_ = 0;  // chosen at the first row
  State state_ = State::FieldStart;
  std::vector<std::string> cells_;
  std::string cell_;
  int recordLine_ = 0;
  std::size_t recordBytes_ = 0;
  bool mapped_ = false;  // the columns are known
  std::vector<Mapped> map_;
  std::vector<std::string> groups_;  // the addresses the columns belong to, in preference order
  std::vector<Contact> contacts_;
};

}  // namespace kestrun::commands
