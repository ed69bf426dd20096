#include "commands/contact_address.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "books/add_address.h"
#include "commands/text_cp437.h"
#include "console/line_editor.h"

namespace kestrun::commands {

namespace {

// The longest entry of the add form.
constexpr std::size_t kLongestField = LineEditor::kMaxLength;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t,");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t,");
  return std::string(text.substr(first, last - first + 1));
}

std::string lowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Line breaks inside a text: a name or a city on one line, its lines trimmed; a text of one
// line stays as it is.
std::string oneLine(std::string_view text, std::string_view between) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return std::string(text);
  std::string result;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find_first_of("\r\n", from);
    const std::string piece =
        trimmed(text.substr(from, end == std::string_view::npos ? end : end - from));
    if (!piece.empty()) {
      if (!result.empty()) result += between;
      result += piece;
    }
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return result;
}

// The length of a postal code at the end of `text`: Canadian (A1A 1A1), American (12345,
// 12345-6789), or a last word with a digit in it; 0 for none.
std::size_t postalCodeAtEnd(std::string_view text) {
  const auto fits = [&](std::string_view pattern) {
    if (text.size() < pattern.size()) return false;
    const std::string_view tail = text.substr(text.size() - pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      const char p = pattern[i], c = tail[i];
      if ((p == '9' && !isDigit(c)) || (p == 'A' && !isLetter(c)) || (p == ' ' && c != ' ') ||
          (p == '-' && c != '-')) {
        return false;
      }
    }
    return text.size() == pattern.size() || text[text.size() - pattern.size() - 1] == ' ';
  };
  for (std::string_view pattern : {"A9A 9A9", "A9A9A9", "99999-9999", "99999"}) {
    if (fits(pattern)) return pattern.size();
  }
  const std::size_t blank = text.rfind(' ');
  const std::string_view last = blank == std::string_view::npos ? text : text.substr(blank + 1);
  for (char c : last) {
    if (isDigit(c)) return last.size();
  }
  return 0;
}

// The last line of a formatted address as city, province and postal code: "Lac-Brome QC
// J0E 1V0", "Springfield, IL 62704", "10115 Berlin".
void takeCityLine(std::string_view line, Contact& into) {
  std::string text = trimmed(line);
  // A postal code first, as much of Europe writes it.
  std::size_t digits = 0;
  while (digits < text.size() && isDigit(text[digits])) ++digits;
  if (digits >= 4 && digits < text.size() && text[digits] == ' ') {
    into.postalCode = text.substr(0, digits);
    into.city = trimmed(std::string_view(text).substr(digits + 1));
    return;
  }
  if (const std::size_t code = postalCodeAtEnd(text); code > 0 && code < text.size()) {
    into.postalCode = text.substr(text.size() - code);
    text = trimmed(std::string_view(text).substr(0, text.size() - code));
  } else if (code == text.size()) {
    into.postalCode = text;
    return;
  }
  // A province of two or three capitals before it.
  const std::size_t blank = text.rfind(' ');
  if (blank != std::string::npos) {
    const std::string word = text.substr(blank + 1);
    const bool capitals = word.size() >= 2 && word.size() <= 3 &&
                          std::all_of(word.begin(), word.end(), isUpper);
    if (capitals) {
      into.province = word;
      text = trimmed(std::string_view(text).substr(0, blank));
    }
  }
  into.city = text;
}

// A contact whose address is only a formatted text gets its parts from it: the lines before
// the last are the street; a last line without digits after one with them is the country.
void takeLabel(Contact& contact) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  const std::string& label = contact.label;
  for (;;) {
    const std::size_t end = label.find_first_of("\r\n", from);
    std::string piece = trimmed(std::string_view(label).substr(
        from, end == std::string::npos ? std::string::npos : end - from));
    if (!piece.empty()) lines.push_back(std::move(piece));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  // The name on the label's first line is the contact's own.
  if (!lines.empty() && lowerAscii(lines.front()) == lowerAscii(contact.name)) {
    lines.erase(lines.begin());
  }
  if (lines.empty()) return;
  if (lines.size() == 1) {
    contact.streetLines = lines;
    return;
  }
  const auto hasDigit = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), isDigit);
  };
  if (lines.size() >= 3 && !hasDigit(lines.back()) && hasDigit(lines[lines.size() - 2])) {
    contact.country = lines.back();
    lines.pop_back();
  }
  takeCityLine(lines.back(), contact);
  lines.pop_back();
  contact.streetLines = lines;
}

}  // namespace

ContactAddress addressOfContact(const Contact& original) {
  ContactAddress address;
  if (!original.refusal.empty()) {
    address.refusal = original.refusal;
    return address;
  }
  Contact contact = original;
  const bool noParts = contact.streetLines.empty() && contact.city.empty() &&
                       contact.postalCode.empty() && contact.province.empty();
  if (noParts && !trimmed(contact.label).empty()) takeLabel(contact);

  std::string street;
  for (const std::string& line : contact.streetLines) {
    const std::string part = oneLine(line, ", ");
    if (part.empty()) continue;
    if (!street.empty()) street += ", ";
    street += part;
  }
  std::string postalCode = oneLine(contact.postalCode, " ");
  const std::string country = oneLine(contact.country, " ");
  if (!country.empty()) postalCode += postalCode.empty() ? country : " " + country;

  struct Field {
    const char* what;
    std::string text;
    std::string AddressRecord::*into;
  };
  const Field fields[] = {
      {"name", oneLine(contact.name, " "), &AddressRecord::name},
      {"street", street, &AddressRecord::street},
      {"city", oneLine(contact.city, " "), &AddressRecord::city},
      {"province", oneLine(contact.province, " "), &AddressRecord::province},
      {"postal code", postalCode, &AddressRecord::postalCode},
  };
  if (fields[0].text.empty()) {
    address.refusal = "no name";
    return address;
  }
  if (street.empty() && fields[2].text.empty() && oneLine(contact.postalCode, " ").empty()) {
    address.refusal = "no postal address";
    return address;
  }
  for (const Field& field : fields) {
    const Cp437Text text = cp437FromUtf8(field.text);
    if (!text.refused.empty()) {
      address.refusal = "the " + std::string(field.what) + " holds " +
                        describeCharacter(text.refused) + ", which code page 437 has no place for";
      return address;
    }
    address.transliterated = address.transliterated || text.transliterated;
    std::string stored = storableField(text.bytes);
    if (stored.size() > kLongestField) {
      address.refusal = "the " + std::string(field.what) + " is " + std::to_string(stored.size()) +
                        " characters long; the add form takes " + std::to_string(kLongestField);
      return address;
    }
    address.record.*field.into = std::move(stored);
  }
  return address;
}

}  // namespace kestrun::commands
