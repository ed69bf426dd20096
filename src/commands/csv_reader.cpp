/*
 * Reads CSV text line by line into contacts. line() runs a state machine over the characters and
 * gathers cells until a row ends outside quotes; endRecord() then hands them on. The first row
 * fixes which column and which address each position stands for, and the rows after it become
 * contacts by that map. The separator is chosen once, from the first line that is not blank.
 * finish() must follow the last line, as only it notices a quote left open. Malformed input is
 * thrown as ContactsFileError.
 */
#include "commands/csv_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "commands/text_lines.h"

namespace kestrun::commands {

namespace {

// A column name as it is compared: ASCII letters in lower case, every run of other ASCII
// characters one blank, no blanks at the ends ("Address 1 - Postal Code" is "address 1 postal
// code", "Home Country/Region" is "home country region").
std::string normalised(std::string_view name) {
  std::string text;
  // A blank is only remembered here and written before the next letter or digit, once there is
  // text, so runs at either end vanish: "P.O. Box" gives "p o box".
  bool blank = false;
  for (char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Bytes from 0x80 up, the pieces of UTF-8 letters, are kept unchanged, so an accented capital
    // and its small letter stay different.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || byte >= 0x80;
    if (c >= 'A' && c <= 'Z') {
      if (blank && !text.empty()) text += ' ';
      blank = false;
      text += static_cast<char>(c - 'A' + 'a');
    } else if (letter) {
      if (blank && !text.empty()) text += ' ';
      blank = false;
      text += c;
    } else {
      blank = true;
    }
  }
  return text;
}

// The name must be spelled as normalised() would give it, since namedColumn() compares for
// equality.
struct Naming {
  std::string_view name;
  Column column;
};

// The names that contact exports and spreadsheets give their columns, normalised.
constexpr Naming kNamings[] = {
    {"name", Column::Name},
    {"full name", Column::Name},
    {"display name", Column::Name},
    {"formatted name", Column::Name},
    {"contact name", Column::Name},
    {"fn", Column::Name},
    {"first name", Column::Given},
    {"firstname", Column::Given},
    {"given name", Column::Given},
    {"given", Column::Given},
    {"first", Column::Given},
    {"forename", Column::Given},
    {"middle name", Column::Middle},
    {"middlename", Column::Middle},
    {"middle", Column::Middle},
    {"additional name", Column::Middle},
    {"last name", Column::Family},
    {"lastname", Column::Family},
    {"family name", Column::Family},
    {"family", Column::Family},
    {"surname", Column::Family},
    {"last", Column::Family},
    {"name prefix", Column::Prefix},
    {"prefix", Column::Prefix},
    {"name suffix", Column::Suffix},
    {"suffix", Column::Suffix},
    {"company", Column::Organisation},
    {"company name", Column::Organisation},
    {"organization", Column::Organisation},
    {"organisation", Column::Organisation},
    {"organization name", Column::Organisation},
    {"organisation name", Column::Organisation},
    {"organization 1 name", Column::Organisation},
    {"org", Column::Organisation},
    {"street", Column::Street},
    {"street 1", Column::Street},
    {"street1", Column::Street},
    {"street address", Column::Street},
    {"address", Column::Street},
    {"address 1", Column::Street},
    {"address1", Column::Street},
    {"address line 1", Column::Street},
    {"street 2", Column::Street2},
    {"street2", Column::Street2},
    {"address 2", Column::Street2},
    {"address2", Column::Street2},
    {"address line 2", Column::Street2},
    {"extended address", Column::Street2},
    {"street 3", Column::Street3},
    {"street3", Column::Street3},
    {"address 3", Column::Street3},
    {"address line 3", Column::Street3},
    {"po box", Column::PostBox},
    {"p o box", Column::PostBox},
    {"pobox", Column::PostBox},
    {"post office box", Column::PostBox},
    {"city", Column::City},
    {"town", Column::City},
    {"locality", Column::City},
    {"city town", Column::City},
    {"province", Column::Province},
    {"state", Column::Province},
    {"region", Column::Province},
    {"state province", Column::Province},
    {"province state", Column::Province},
    {"territory", Column::Province},
    {"postal code", Column::PostalCode},
    {"postalcode", Column::PostalCode},
    {"postcode", Column::PostalCode},
    {"post code", Column::PostalCode},
    {"postal", Column::PostalCode},
    {"zip", Column::PostalCode},
    {"zip code", Column::PostalCode},
    {"zipcode", Column::PostalCode},
    {"zip postal code", Column::PostalCode},
    {"postal zip code", Column::PostalCode},
    {"country", Column::Country},
    {"country region", Column::Country},
    {"country name", Column::Country},
    {"formatted", Column::Formatted},
    {"formatted address", Column::Formatted},
    {"full address", Column::Formatted},
    {"mailing address", Column::Formatted},
    {"label", Column::Formatted},
    {"skip", Column::Skip},
};

// The words before a column's name that say which of a contact's addresses it belongs to, in
// the order the addresses are preferred for an envelope.
constexpr std::array<std::string_view, 10> kGroups{
    "primary", "", "home", "personal", "address 1", "business", "work", "office", "other",
    "address 2"};

// nullopt is an unknown name, which is not the same as Column::Skip: "skip" is in the table, so
// parseColumns() can accept it and still refuse a misspelling.
std::optional<Column> namedColumn(std::string_view normalisedName) {
  for (const Naming& naming : kNamings) {
    if (naming.name == normalisedName) return naming.column;
  }
  return std::nullopt;
}

// A header row needs at least one of these; a middle name, prefix or suffix alone does not name
// anybody.
bool isNameColumn(Column column) {
  return column == Column::Name || column == Column::Given || column == Column::Family ||
         column == Column::Organisation;
}

// A header row needs at least one of these too; a province or a country alone is not enough to
// write to.
bool isAddressColumn(Column column) {
  return column == Column::Street || column == Column::City || column == Column::PostalCode ||
         column == Column::Formatted || column == Column::PostBox;
}

// Cuts at the line feed that line() puts between the lines of a quoted cell, and drops empty
// pieces.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    const std::string_view piece =
        text.substr(from, end == std::string_view::npos ? end : end - from);
    if (!piece.empty()) result.emplace_back(piece);
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return result;
}

// Empty parts leave no double blank: "Dr", "Ana", "", "Ruiz", "" become "Dr Ana Ruiz".
std::string joinedWords(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

// The separator the first row uses: the most frequent of comma, semicolon and tab outside
// quotes, a comma when there is none.
char separatorOf(std::string_view row) {
  std::size_t commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (char c : row) {
    // A doubled quote flips this twice and so leaves it as it was.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    commas += c == ',';
    semicolons += c == ';';
    tabs += c == '\t';
  }
  // Between equal counts a comma goes before a semicolon, and a semicolon before a tab. A row
  // "Last, First";Street;City counts no comma, as the only one is quoted, and two semicolons.
  if (semicolons > commas && semicolons >= tabs) return ';';
  if (tabs > commas && tabs > semicolons) return '\t';
  return ',';
}

}  // namespace

ColumnMeaning columnMeaning(std::string_view header) {
  const std::string name = normalised(header);
  // The whole name is tried before any group, since some names begin like one: "Address 1" is a
  // street with no group, while "Address 1 - City" is not in the table, so "address 1" is split
  // off as the group and "city" is looked up.
  if (const std::optional<Column> column = namedColumn(name)) return {*column, ""};
  for (std::string_view group : kGroups) {
    // The blank after the group keeps the match to whole words: "homecity" is not "home" and
    // "city".
    if (group.empty() || !name.starts_with(group) || name.size() <= group.size() ||
        name[group.size()] != ' ') {
      continue;
    }
    if (const std::optional<Column> column = namedColumn(name.substr(group.size() + 1))) {
      return {*column, std::string(group)};
    }
  }
  // An unknown header such as "Home Phone" is a column to skip, not an error.
  return {};
}

bool parseColumns(std::string_view text, ColumnChoice& columns, std::string& error) {
  columns = ColumnChoice{};
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    const std::string_view item =
        text.substr(from, comma == std::string_view::npos ? comma : comma - from);
    const std::size_t equals = item.find('=');
    const std::string_view role = equals == std::string_view::npos ? item : item.substr(equals + 1);
    const std::string roleName = normalised(role);
    // An empty role skips its column: "name,,street" is Name, Skip, Street, and "Notes=" skips the
    // column headed Notes.
    std::optional<Column> column =
        roleName.empty() ? std::optional<Column>(Column::Skip) : namedColumn(roleName);
    if (!column) {
      error = "'" + std::string(role) +
              "' names no column (name, given, family, organisation, street, street 2, city, "
              "province, postal code, country, formatted, skip)";
      return false;
    }
    if (equals == std::string_view::npos) {
      columns.byPosition.push_back(*column);
    } else {
      // Stored normalised because takeHeader() compares it with normalised cells: "Nombre=name" is
      // kept as "nombre".
      columns.byHeader.emplace_back(normalised(item.substr(0, equals)), *column);
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  // Names in order make the first row data, while header names need it as a header, so one file
  // cannot follow both.
  if (!columns.byPosition.empty() && !columns.byHeader.empty()) {
    error = "the columns are named either in order or by their header names, not both";
    return false;
  }
  return true;
}

// Between calls the state is FieldStart or Quoted, since a line that ends in any other state ends
// its row. The number is kept only from the line where a row begins, so contacts and messages
// point there.
void CsvReader::line(std::string_view text, int number) {
  if (state_ != State::Quoted) {
    // Between rows: a blank line is no row.
    if (text.find_first_not_of(" \t") == std::string_view::npos) return;
    recordLine_ = number;
    recordBytes_ = 0;
  } else {
    cell_ += '\n';  // a line break inside quotes belongs to the field
  }
  // 0 means not chosen yet. Only the first line of the first row is counted, even when a quoted
  // cell runs on to the next.
  if (delimiter_ == 0) delimiter_ = separatorOf(text);
  // Adds up over all lines of the row, with one for each line break. Without the limit, a quote
  // that is never closed would gather the rest of the file in one cell.
  recordBytes_ += text.size() + 1;
  if (recordBytes_ > TextLines::kLongestLine) {
    throw ContactsFileError{recordLine_, "a row of more than 4 MiB: not a contacts file"};
  }
  // For "a ""b""",c the first quote opens the field, each doubled quote adds one quote to it, and
  // the quote before the comma closes it: the cells are a "b" and c.
  for (char c : text) {
    switch (state_) {
      case State::FieldStart:
        // A quote opens a quoted field only as its first character; after a blank or other text it
        // is an ordinary character.
        if (c == '"') {
          state_ = State::Quoted;
        } else if (c == delimiter_) {
          cells_.push_back(std::move(cell_));
          cell_.clear();
        } else {
          cell_ += c;
          state_ = State::Unquoted;
        }
        break;
      case State::Unquoted:
        if (c == delimiter_) {
          cells_.push_back(std::move(cell_));
          cell_.clear();
          state_ = State::FieldStart;
        } else {
          cell_ += c;
        }
        break;
      case State::Quoted:
        if (c == '"') {
          // Whether this quote closes the field or is the first of a pair depends on the next
          // character; at the end of the line it counts as closing.
          state_ = State::QuoteInQuoted;
        } else {
          cell_ += c;
        }
        break;
      case State::QuoteInQuoted:
        if (c == '"') {
          cell_ += '"';
          state_ = State::Quoted;
        } else if (c == delimiter_) {
          cells_.push_back(std::move(cell_));
          cell_.clear();
          state_ = State::FieldStart;
        } else {
          // Text after a closing quote stays part of the field, as spreadsheets read it.
          cell_ += c;
          state_ = State::Unquoted;
        }
        break;
    }
  }
  if (state_ != State::Quoted) endRecord();
}

void CsvReader::endRecord() {
  // The last field has no separator after it, so it is added here. A row that ends with a
  // separator gets an empty last cell.
  cells_.push_back(std::move(cell_));
  cell_.clear();
  state_ = State::FieldStart;
  std::vector<std::string> cells = std::move(cells_);
  // What a moved-from vector holds is not specified, so it is emptied before the next row uses it.
  cells_.clear();
  if (!mapped_) {
    takeHeader(cells);
    if (!columns_.byPosition.empty()) takeRow(cells);  // no header: the first row is data
    return;
  }
  takeRow(cells);
}

void CsvReader::takeHeader(const std::vector<std::string>& cells) {
  mapped_ = true;
  // The indexes follow the order of kGroups, so a smaller one is a preferred address: "primary" is
  // 0, the unnamed group 1, "home" 2. takeRow() relies on that order.
  groups_.assign(kGroups.begin(), kGroups.end());
  const auto groupIndex = [&](const std::string& group) {
    const auto found = std::find(groups_.begin(), groups_.end(), group);
    if (found != groups_.end()) return static_cast<std::size_t>(found - groups_.begin());
    groups_.push_back(group);
    return groups_.size() - 1;
  };
  if (!columns_.byPosition.empty()) {
    // Names in order describe a single address, so all go to the unnamed group. The cells are not
    // looked at, and the check for a name and an address column is passed by.
    for (Column column : columns_.byPosition) map_.push_back({column, groupIndex("")});
    return;
  }
  bool named = false, addressed = false;
  for (const std::string& cell : cells) {
    ColumnMeaning meaning = columnMeaning(cell);
    for (const auto& [header, column] : columns_.byHeader) {
      // A header named with --columns loses its usual meaning and group; the headers not named
      // there keep theirs.
      if (header == normalised(cell)) meaning = {column, ""};
    }
    named = named || isNameColumn(meaning.column);
    addressed = addressed || isAddressColumn(meaning.column);
    map_.push_back({meaning.column, groupIndex(meaning.group)});
  }
  if (!named || !addressed) {
    throw ContactsFileError{
        recordLine_,
        "neither a vCard file nor a CSV file whose first row names a name and an address "
        "column (such as Name, Street, City, Province, Postal Code); name the columns with "
        "--columns"};
  }
}

namespace {

// One for each row: a column's group matters only for the parts of an address, not for those of a
// name.
struct PersonParts {
  std::string name, given, middle, family, prefix, suffix, organisation;
};
struct AddressParts {
  std::vector<std::string> street, street2, street3, postBox;
  std::string city, province, postalCode, country, formatted;
  // A province or a country alone does not count, so a home address with only "Canada" in it gives
  // way to a work address with a street.
  bool any() const {
    return !street.empty() || !street2.empty() || !postBox.empty() || !city.empty() ||
           !postalCode.empty() || !formatted.empty();
  }
};

// Where the cell of a column goes: a part of the person, a text of an address, or the lines
// of an address (a street that holds line breaks). In the order of Column.
struct Destination {
  // At most one of the three is set for a column; with none, as for Skip, the cell goes nowhere.
  std::string PersonParts::*person = nullptr;
  std::string AddressParts::*text = nullptr;
  std::vector<std::string> AddressParts::*lines = nullptr;
};
constexpr Destination kDestinations[] = {
    {},  // Skip
    {&PersonParts::name},
    {&PersonParts::given},
    {&PersonParts::middle},
    {&PersonParts::family},
    {&PersonParts::prefix},
    {&PersonParts::suffix},
    {&PersonParts::organisation},
    {nullptr, nullptr, &AddressParts::street},
    {nullptr, nullptr, &AddressParts::street2},
    {nullptr, nullptr, &AddressParts::street3},
    {nullptr, nullptr, &AddressParts::postBox},
    {nullptr, &AddressParts::city},
    {nullptr, &AddressParts::province},
    {nullptr, &AddressParts::postalCode},
    {nullptr, &AddressParts::country},
    {nullptr, &AddressParts::formatted},
};
// A column added before Formatted without its row here stops the build. The order is not checked,
// so the rows must be kept in step with Column by hand.
static_assert(std::size(kDestinations) == static_cast<std::size_t>(Column::Formatted) + 1);

}  // namespace

void CsvReader::takeRow(const std::vector<std::string>& cells) {
  PersonParts person;
  // One entry for each group at the same index, so the group in map_ can index it directly.
  std::vector<AddressParts> addresses(groups_.size());
  // A row may be shorter or longer than the map: missing cells leave their parts empty, and extra
  // ones are ignored.
  for (std::size_t i = 0; i < cells.size() && i < map_.size(); ++i) {
    const std::string& cell = cells[i];
    // A cell of blanks counts as empty, so a blank name or city leaves its place to a later column
    // of the same kind.
    if (cell.find_first_not_of(" \t") == std::string::npos) continue;
    AddressParts& address = addresses[map_[i].group];
    const Destination& to = kDestinations[static_cast<std::size_t>(map_[i].column)];
    // The first column of a kind that has something wins.
    if (to.person != nullptr && (person.*to.person).empty()) person.*to.person = cell;
    if (to.text != nullptr && (address.*to.text).empty()) address.*to.text = cell;
    if (to.lines != nullptr) address.*to.lines = lines(cell);
  }

  Contact contact;
  contact.line = recordLine_;
  contact.name = person.name;
  if (contact.name.empty()) {
    contact.name =
        joinedWords({person.prefix, person.given, person.middle, person.family, person.suffix});
  }
  // An organisation stands in only when no personal name was found.
  if (contact.name.empty()) contact.name = person.organisation;
  // The first address, in the order of preference, that has any part filled in.
  for (const AddressParts& address : addresses) {
    // Parts of two addresses are never mixed: a home address with a city but no postal code is
    // taken as it is, even if the work address has both.
    if (!address.any()) continue;
    for (const auto* part : {&address.street, &address.street2, &address.street3}) {
      contact.streetLines.insert(contact.streetLines.end(), part->begin(), part->end());
    }
    for (const std::string& box : address.postBox) {
      const bool letters = std::any_of(box.begin(), box.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      });
      // A box of digits alone gets the words: "12" becomes "PO Box 12", while "Box 12" already has
      // letters and stays.
      contact.streetLines.push_back(letters ? box : "PO Box " + box);
    }
    contact.city = address.city;
    contact.province = address.province;
    contact.postalCode = address.postalCode;
    contact.country = address.country;
    contact.label = address.formatted;
    break;
  }
  // A row without a name or an address is kept as well; addressOfContact() later gives it a
  // refusal.
  contacts_.push_back(std::move(contact));
}

void CsvReader::finish() {
  // Every row whose quotes were closed has already been ended by line(), so an open quote is the
  // only thing that can be left over here.
  if (state_ == State::Quoted) {
    throw ContactsFileError{recordLine_,
                            "a double quote opened in this row is never closed: the file is cut "
                            "short, or a quote is missing"};
  }
}

}  // namespace kestrun::commands
