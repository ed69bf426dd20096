/*
 * Turns vCard lines into contacts in stages. `line` gathers physical lines into `logical_`, and a
 * property counts as complete only when a following line does not continue it, or at `finish`.
 * `takeLogicalLine` then splits it into name, parameters and value, `takeProperty` stores what is
 * wanted in `card_`, and `endCard` boils that card down to one `Contact`. Structural faults throw
 * and stop the reading, while a value that cannot be decoded only sets the card's refusal and the
 * reading goes on. `finish` has to follow the last line, because the closing END:VCARD is still
 * waiting in `logical_` until then.
 */
#include "commands/vcard_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "commands/charsets.h"
#include "commands/text_lines.h"

namespace kestrun::commands {

namespace {

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

bool containsIgnoringCase(std::string_view text, std::string_view part) {
  return upper(text).find(upper(part)) != std::string::npos;
}

// The properties whose values are pictures, sounds or keys: their folded lines are not kept.
bool isBinaryProperty(std::string_view name) {
  for (std::string_view binary : {"PHOTO", "LOGO", "SOUND", "KEY"}) {
    if (equalsIgnoringCase(name, binary)) return true;
  }
  return false;
}

// The places of `separator` in text, outside double quotes.
std::vector<std::string_view> splitOutsideQuotes(std::string_view text, char separator) {
  // The parts are views into `text`, which must outlive them. There is always at least one part,
  // even for empty text, so callers may take `front()`. With ',' the text "a,b",c gives two parts,
  // the first still in its quotes.
  std::vector<std::string_view> parts;
  bool quoted = false;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == separator && !quoted) {
      parts.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  parts.push_back(text.substr(from));
  return parts;
}

// A quoted parameter value may hold a colon, so the first colon of the line is not always the one
// before the value.
std::size_t colonOutsideQuotes(std::string_view text) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

// Only a pair that encloses the whole value is removed; a single quote mark at one end stays.
std::string withoutQuotes(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Gives raw bytes, still in the property's charset: "=C3" becomes 12 * 16 + 3 = 195. A '=' without
// two hex digits after it is kept as it stands, so damaged text loses nothing.
std::string quotedPrintableBytes(std::string_view value) {
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '=' && i + 2 < value.size() && hexDigit(value[i + 1]) >= 0 &&
        hexDigit(value[i + 2]) >= 0) {
      bytes += static_cast<char>(hexDigit(value[i + 1]) * 16 + hexDigit(value[i + 2]));
      i += 2;
    } else {
      bytes += value[i];
    }
  }
  return bytes;
}

// The components of a structured value (N, ADR, ORG), split at the semicolons that no
// backslash escapes; the escapes are still in them.
std::vector<std::string> components(std::string_view value) {
  // Starts with one empty part, so an empty value gives one empty component and not none. Keeping
  // the escapes matters for the caller, who unescapes each part afterwards: a\;b;c splits into
  // a\;b and c, and only then does the first become a;b.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      parts.back() += value[i];
      parts.back() += value[++i];
    } else if (value[i] == ';') {
      parts.emplace_back();
    } else {
      parts.back() += value[i];
    }
  }
  return parts;
}

// Undoes the escapes of a text value: \n for a line break, \, \; \: and \\ for themselves.
std::string unescaped(std::string_view value) {
  // One pass from left to right, so an escaped backslash followed by n gives a backslash and an n,
  // not a line break. An unknown escape keeps its backslash, as does a backslash at the very end.
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char next = value[++i];
    if (next == 'n' || next == 'N') {
      text += '\n';
    } else if (next == ',' || next == ';' || next == ':' || next == '\\') {
      text += next;
    } else {
      text += '\\';
      text += next;
    }
  }
  return text;
}

// Empty lines are dropped and a CR before the LF is removed, so an empty component yields no lines
// at all.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    std::string_view piece = text.substr(from, end == std::string_view::npos ? end : end - from);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    if (!piece.empty()) result.emplace_back(piece);
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return result;
}

// Empty parts are skipped together with their separator, so missing parts leave no double blanks
// or stray commas.
std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

// Every byte from 0x80 up counts as a letter, so text in other scripts is not taken for a bare
// number.
bool hasLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<std::uint8_t>(c) >= 0x80;
  });
}

}  // namespace

bool VcardReader::beginsCard(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return equalsIgnoringCase(line, "BEGIN:VCARD");
}

// `logicalLine_` is the number of the line where the pending property began, and 0 means that none
// is pending. A line either continues the pending property or completes it and begins the next
// one.
void VcardReader::line(std::string_view text, int number) {
  // The quoted-printable test comes before the folding test, because a continued line may begin
  // with a blank that belongs to the value and must not be taken for a fold.
  if (logicalLine_ != 0) {
    // A quoted-printable value goes on after a '=' at the end of its line.
    if (quotedPrintable_ && !logical_.empty() && logical_.back() == '=') {
      logical_.pop_back();
      if (!binary_) logical_.append(text);
      return;
    }
    if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) {
      // Folded: vCard 2.1 keeps the blank that the line was folded before, 3.0 and 4.0 drop it.
      if (!binary_) logical_.append(card_.version == "2.1" ? text : text.substr(1));
      if (logical_.size() > TextLines::kLongestLine) {
        throw ContactsFileError{logicalLine_, "a property of more than 4 MiB: not a contacts file"};
      }
      return;
    }
    takeLogicalLine();
  }
  // An empty line has already completed the property before it; it begins none itself, so
  // `logicalLine_` stays 0.
  if (text.find_first_not_of(" \t") == std::string_view::npos) return;
  logical_.assign(text);
  logicalLine_ = number;
  // Only the head is searched, so a value that merely mentions QUOTED-PRINTABLE does not change
  // how the next lines are joined.
  const std::size_t colon = colonOutsideQuotes(text);
  const std::string_view head = text.substr(0, colon);
  quotedPrintable_ = containsIgnoringCase(head, "QUOTED-PRINTABLE");
  std::string_view name = head.substr(0, std::min(head.find(';'), head.size()));
  // A group before the name is cut off: item1.ADR is read as ADR.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    name.remove_prefix(dot + 1);
  }
  binary_ = isBinaryProperty(name);
}

void VcardReader::takeLogicalLine() {
  // The pending state is emptied before the property is handled, so `line` can begin the next one
  // at once.
  const std::string text = std::move(logical_);
  const int number = logicalLine_;
  logical_.clear();
  logicalLine_ = 0;
  const std::size_t colon = colonOutsideQuotes(text);
  if (colon == std::string::npos) {
    if (inCard_) return;  // not a property; nothing of the card is in it
    throw ContactsFileError{number, "not a vCard line (no ':'), outside a card"};
  }
  // The split works on a view of `text`, which lives to the end of this method; `text.substr`
  // would make a temporary string and leave the parts dangling.
  const std::vector<std::string_view> head =
      splitOutsideQuotes(std::string_view(text).substr(0, colon), ';');
  Property property;
  property.line = number;
  std::string_view name = head.front();
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    name.remove_prefix(dot + 1);
  }
  property.name = upper(name);
  for (std::size_t i = 1; i < head.size(); ++i) {
    const std::string_view parameter = head[i];
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) {
      // vCard 2.1 names a type or an encoding alone: ;HOME;QUOTED-PRINTABLE.
      const std::string value = upper(parameter);
      const bool encoding = value == "QUOTED-PRINTABLE" || value == "BASE64" || value == "8BIT" ||
                            value == "7BIT" || value == "B";
      // Stored as if the key had been written out, so later code looks in one place. A bare PREF
      // becomes a TYPE of PREF, which the preference ranking below recognises.
      property.parameters.emplace_back(encoding ? "ENCODING" : "TYPE", value);
      continue;
    }
    const std::string key = upper(parameter.substr(0, equals));
    // A list gives one entry per value: TYPE=home,pref is stored as two TYPE entries. Quotes come
    // off after the split, since they protect the commas inside.
    for (std::string_view value : splitOutsideQuotes(parameter.substr(equals + 1), ',')) {
      property.parameters.emplace_back(key, withoutQuotes(value));
    }
  }
  property.value = text.substr(colon + 1);
  takeProperty(property);
}

std::string VcardReader::decodedValue(const Property& property) {
  std::string encoding;
  std::string charset;
  for (const auto& [key, value] : property.parameters) {
    if (key == "ENCODING") encoding = upper(value);
    if (key == "CHARSET") charset = value;
  }
  if (encoding == "B" || encoding == "BASE64") return {};
  if (encoding != "QUOTED-PRINTABLE") {
    // The line's own text: UTF-8, or read as Windows-1252 already.
    if (!charset.empty() && !utf8FromCharset(charset, "").has_value() && card_.refusal.empty()) {
      // Converting no bytes only asks whether the charset is known. The value is returned as it
      // stands even when the card is refused.
      card_.refusal = "line " + std::to_string(property.line) + ": the charset " + charset +
                      " is not read (UTF-8, ISO-8859-1, Windows-1252 and US-ASCII are)";
    }
    return property.value;
  }
  const std::string bytes = quotedPrintableBytes(property.value);
  std::optional<std::string> text = utf8FromCharset(charset.empty() ? "UTF-8" : charset, bytes);
  // Without a charset, bytes that are not UTF-8 are most likely the writer's Windows code page.
  if (!text && charset.empty()) text = utf8FromWindows1252(bytes);
  if (!text) {
    // The first refusal of a card is kept; later ones do not replace it.
    if (card_.refusal.empty()) {
      card_.refusal = "line " + std::to_string(property.line) + ": the " + property.name +
                      " is not in its charset " + charset + ", or that charset is not read";
    }
    return {};
  }
  return *text;
}

void VcardReader::takeProperty(const Property& property) {
  const std::string& name = property.name;
  if (name == "BEGIN" && equalsIgnoringCase(property.value, "VCARD")) {
    if (inCard_) {
      // Counting the depth pairs each inner END with its own BEGIN, so an inner card does not
      // close the outer one.
      ++nested_;
    } else {
      inCard_ = true;
      card_ = Card{};
      card_.line = property.line;
    }
    return;
  }
  if (name == "END" && equalsIgnoringCase(property.value, "VCARD")) {
    if (nested_ > 0) {
      --nested_;
    } else if (inCard_) {
      endCard();
    } else {
      throw ContactsFileError{property.line, "END:VCARD without a BEGIN:VCARD before it"};
    }
    return;
  }
  if (!inCard_) {
    throw ContactsFileError{property.line,
                            "outside a card: every line belongs between BEGIN:VCARD and END:VCARD"};
  }
  if (nested_ > 0) return;  // a card inside the card (an AGENT): not this contact's

  const auto preference = [&] {
    // An unmarked address ranks 100, behind anything marked with a lower number. PREF=20 gives 20,
    // while TYPE=pref, or a PREF that is not a positive number, gives 1; the lowest of several
    // marks counts.
    int rank = 100;
    for (const auto& [key, value] : property.parameters) {
      if (key == "PREF") {
        const int number = std::atoi(value.c_str());
        rank = std::min(rank, number > 0 ? number : 1);
      }
      if (key == "TYPE" && equalsIgnoringCase(value, "pref")) rank = std::min(rank, 1);
    }
    return rank;
  };

  if (name == "VERSION") {
    card_.version = property.value;
  } else if (name == "FN") {
    if (card_.formattedName.empty()) card_.formattedName = unescaped(decodedValue(property));
  } else if (name == "N") {
    // The first N wins even if its value is empty, because `components` returns at least one part.
    // An empty FN, by contrast, leaves room for a later one.
    if (card_.name.empty()) {
      for (const std::string& part : components(decodedValue(property))) {
        card_.name.push_back(unescaped(part));
      }
    }
  } else if (name == "ORG") {
    if (card_.organisation.empty()) {
      // Only the first component is kept; the units after it are dropped.
      card_.organisation = unescaped(components(decodedValue(property)).front());
    }
  } else if (name == "ADR") {
    Address address;
    for (const std::string& part : components(decodedValue(property))) {
      address.parts.push_back(unescaped(part));
    }
    address.preference = preference();
    for (const auto& [key, value] : property.parameters) {
      if (key == "LABEL") address.label = unescaped(value);
    }
    card_.addresses.push_back(std::move(address));
  } else if (name == "LABEL") {
    Address label;
    label.label = unescaped(decodedValue(property));
    label.preference = preference();
    card_.labels.push_back(std::move(label));
  }
}

void VcardReader::endCard() {
  inCard_ = false;
  Contact contact;
  contact.line = card_.line;
  contact.refusal = card_.refusal;
  contact.name = card_.formattedName;
  if (contact.name.empty() && !card_.name.empty()) {
    // Family; Given; Additional; Prefix; Suffix, as it is written: prefix given additional
    // family suffix.
    std::vector<std::string> parts = card_.name;
    // Short names are padded with empty parts, so the indexes below exist: Doe;Jane gives "Jane
    // Doe".
    parts.resize(5);
    contact.name = joined({parts[3], parts[1], parts[2], parts[0], parts[4]}, " ");
  }
  if (contact.name.empty()) contact.name = card_.organisation;

  const auto preferred = [](const std::vector<Address>& all) {
    // `min_element` returns the first of equals, so file order decides between addresses of the
    // same rank. The list must not be empty, since the result is dereferenced.
    return std::min_element(all.begin(), all.end(), [](const Address& a, const Address& b) {
      return a.preference < b.preference;
    });
  };
  if (!card_.addresses.empty()) {
    Address address = *preferred(card_.addresses);
    // Pads a short address, so that parts 0 to 6 can be read whatever the file left out.
    address.parts.resize(7);
    // Post office box; extended address; street; locality; region; postal code; country.
    contact.streetLines = lines(address.parts[2]);
    for (const std::string& line : lines(address.parts[1])) contact.streetLines.push_back(line);
    for (const std::string& line : lines(address.parts[0])) {
      // A bare number would mean nothing on an address: 123 becomes "PO Box 123", while "Box 123"
      // has letters and stays as written.
      contact.streetLines.push_back(hasLetter(line) ? line : "PO Box " + line);
    }
    contact.city = joined(lines(address.parts[3]), ", ");
    contact.province = joined(lines(address.parts[4]), ", ");
    contact.postalCode = joined(lines(address.parts[5]), ", ");
    contact.country = joined(lines(address.parts[6]), ", ");
    contact.label = address.label;
  } else if (!card_.labels.empty()) {
    contact.label = preferred(card_.labels)->label;
  }
  contacts_.push_back(std::move(contact));
}

void VcardReader::finish() {
  // Must come before the test of `inCard_`, because the pending property is usually the END:VCARD
  // that closes the last card.
  if (logicalLine_ != 0) takeLogicalLine();
  if (inCard_) {
    throw ContactsFileError{card_.line,
                            "the card that begins here has no END:VCARD: the file is cut short"};
  }
}

}  // namespace kestrun::commands
