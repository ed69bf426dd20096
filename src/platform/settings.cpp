/*
 * Turns key = value text into checked fields of Settings. parseSettings cuts the text into lines,
 * strips comments and blanks, and hands each pair to storeSetting, which finds the key's row in
 * kSettingKeys and calls its store or reset function. The store functions write their field only
 * after the value has passed their checks, and otherwise fill in a message that travels back up,
 * where parseSettings adds the line number.
 */
#include "platform/settings.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace kestrun::platform {

namespace {

// The carriage return is here because parseSettings splits at the newline alone, so lines that end
// in CR LF keep a CR.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The line without its comment: from a # at its start, after a blank or right after the =.
std::string_view withoutComment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // With books = a#1 # old, the first # follows a letter and stays; the second follows a blank,
    // and the line is cut to books = a#1 and a trailing blank.
    if (line[i] == '#' &&
        (i == 0 || line[i - 1] == '=' || kBlanks.find(line[i - 1]) != std::string_view::npos)) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A printer in one of the forms of KESTRUN_LPT1. Anything that is none of the named forms
// is a device path; a named form without its path or host cannot print anywhere.
bool storePrinter(std::string_view value, Settings& settings, std::string& problem) {
  std::string_view rest = value;
  // The prefixes are taken off for the check alone: pcl+file: is refused like file:, while an
  // accepted value is stored with its prefix.
  for (std::string_view format : {"pcl+", "page+"}) {
    if (rest.starts_with(format)) rest.remove_prefix(format.size());
  }
  for (std::string_view form : {"pdf:", "file:", "socket://", "ipp://", "ipps://"}) {
    if (rest.starts_with(form) && rest.size() == form.size()) {
      problem =
          "printer " + quoted(value) + " names no " + (form.ends_with("//") ? "host" : "file");
      return false;
    }
  }
  settings.printer = value;
  return true;
}

bool storeDisplay(std::string_view value, Settings& settings, std::string& problem) {
  if (value != "terminal" && value != "window") {
    problem = "display is " + quoted(value) + "; it can be terminal or window";
    return false;
  }
  settings.display = value;
  return true;
}

bool storeTurn(std::string_view value, Settings& settings, std::string& problem) {
  // The accepted words come from turnName, so a new Turn has to be added to this list and to the
  // message below.
  for (Turn turn : {Turn::Printer, Turn::Landscape, Turn::ReverseLandscape}) {
    if (value == turnName(turn)) {
      settings.turn = turn;
      return true;
    }
  }
  problem = "turn is " + quoted(value) + "; it can be printer, landscape or reverse-landscape";
  return false;
}

// Digits with at most one point among them (12, 0.25, .5, 3.), as a number; none for anything
// else, or for more digits than a length needs (the parse is the program's own, the same on
// every platform and in every locale).
std::optional<double> decimal(std::string_view digits) {
  // Fifteen digits keep the mantissa below 10^15, which neither overflows 64 bits nor loses
  // precision as a double. Leading zeros count too.
  constexpr int kMostDigits = 15;
  std::uint64_t mantissa = 0;
  int count = 0;
  int fraction = 0;  // digits after the point
  bool point = false;
  for (char c : digits) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (++count > kMostDigits) return std::nullopt;
    // Relies on the caller passing only digits and points; readLength cuts the text that way.
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    if (point) ++fraction;
  }
  // An empty text or a lone point ends here.
  if (count == 0) return std::nullopt;
  double scale = 1;
  // 0.25 gives mantissa 25 and fraction 2, so 25 / 100. Dividing once by a whole power of ten
  // rounds only once.
  for (int i = 0; i < fraction; ++i) scale *= 10;
  return static_cast<double>(mantissa) / scale;
}

// A length such as 0.5in, -3 mm or 2.5mm, in inches to a millionth of an inch (far below a
// printer's dot, and the same however it is written back); at most `limit` inches either way.
bool readLength(std::string_view key, std::string_view value, double limit, const char* size,
                double& inches, std::string& problem) {
  const std::string said = std::string(key) + " is " + quoted(value) + "; ";
  std::string_view number = value;
  bool negative = false;
  if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  const std::size_t end = number.find_first_not_of("0123456789.");
  // Without a unit, end is npos and digits is the whole rest. The next line therefore goes by
  // digits.size(), since substr would throw on npos.
  const std::string_view digits = number.substr(0, end);
  const std::string_view unit = trimmed(number.substr(digits.size()));
  const std::optional<double> amount = decimal(digits);
  if (!amount) {
    problem = said + "it is a length such as 0.25in or -3mm";
    return false;
  }
  if (unit != "in" && unit != "mm") {
    problem = said + "give it a unit, in or mm, such as " + std::string(digits) + "in or " +
              std::string(digits) + "mm";
    return false;
  }
  // -3mm: -3 / 25.4 = -0.1181102..., rounded to -0.11811. Rounding comes before the limit check,
  // so a tiny division error cannot push a value that equals the limit past it.
  const double result =
      std::round((negative ? -*amount : *amount) / (unit == "mm" ? 25.4 : 1.0) * 1e6) / 1e6;
  if (std::fabs(result) > limit) {
    problem = said + "the envelope is only " + size;
    return false;
  }
  // Written only here, after the last check, so a refused length leaves the earlier shift in
  // place.
  inches = result;
  return true;
}

bool storeShiftRight(std::string_view value, Settings& settings, std::string& problem) {
  return readLength("shift-right", value, 9.5, "9.5in (241.3mm) wide", settings.shiftRight,
                    problem);
}
bool storeShiftDown(std::string_view value, Settings& settings, std::string& problem) {
  return readLength("shift-down", value, 4.125, "4.125in (104.8mm) high", settings.shiftDown,
                    problem);
}

bool storeBooks(std::string_view value, Settings& settings, std::string&) {
  settings.books = value;
  return true;
}

// The store functions may assume a trimmed value that is not empty, because storeSetting sends
// empty ones to reset. The resets must agree with the defaults in Settings. The order of the rows
// is the order in which keyNames lists them.
constexpr SettingKey kSettingKeys[] = {
    {"printer", storePrinter, [](Settings& s) { s.printer.clear(); }},
    {"display", storeDisplay, [](Settings& s) { s.display.clear(); }},
    {"books", storeBooks, [](Settings& s) { s.books.clear(); }},
    {"turn", storeTurn, [](Settings& s) { s.turn = Turn::Printer; }},
    {"shift-right", storeShiftRight, [](Settings& s) { s.shiftRight = 0; }},
    {"shift-down", storeShiftDown, [](Settings& s) { s.shiftDown = 0; }},
};

std::string keyNames() {
  std::string names;
  for (const SettingKey& key : kSettingKeys) {
    names += (names.empty() ? "" : ", ") + std::string(key.name);
  }
  return names;
}

}  // namespace

// The span points at a constant array that lives as long as the program.
std::span<const SettingKey> settingKeys() { return kSettingKeys; }

std::optional<std::string> storeSetting(std::string_view name, std::string_view value,
                                        Settings& settings) {
  for (const SettingKey& key : kSettingKeys) {
    // Names are compared exactly, including case, and the name is not trimmed here; parseSettings
    // has already done that.
    if (key.name != name) continue;
    value = trimmed(value);
    if (value.empty()) {
      key.reset(settings);
      return std::nullopt;
    }
    std::string problem;
    if (!key.store(value, settings, problem)) return problem;
    return std::nullopt;
  }
  return "unknown key " + quoted(name) + " (the keys are " + keyNames() + ")";
}

// Lines are stored as they are read, so when a later line fails, the settings from the lines
// before it are already in place.
std::optional<SettingsProblem> parseSettings(std::string_view text, Settings& settings) {
  // The names are views into text's characters, which must outlive this call; cutting text down
  // below moves only the view.
  std::vector<std::pair<std::string_view, int>> given;  // each key given, and on which line
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t newline = text.find('\n');
    const std::string_view raw = text.substr(0, newline);
    // A last line without a newline empties the text and ends the loop; a newline at the very end
    // does not count as another line.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    // Checked on the raw line, so a NUL inside a comment is refused too.
    if (raw.find('\0') != std::string_view::npos) return SettingsProblem{number, "a NUL byte"};
    const std::string_view line = trimmed(withoutComment(raw));
    if (line.empty()) continue;

    // Only the first = separates, so books = a=b gives the value a=b.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return SettingsProblem{number, quoted(line) + " is no key = value line"};
    }
    const std::string_view name = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (name.empty()) return SettingsProblem{number, "no key before the ="};
    // Checked before storing, so the second value never replaces the first. A key given with an
    // empty value counts as given.
    for (const auto& [earlier, line] : given) {
      if (earlier == name) {
        return SettingsProblem{number, std::string(name) + " is given twice (also on line " +
                                           std::to_string(line) + ")"};
      }
    }
    if (std::optional<std::string> problem = storeSetting(name, value, settings)) {
      return SettingsProblem{number, std::move(*problem)};
    }
    given.emplace_back(name, number);
  }
  return std::nullopt;
}

}  // namespace kestrun::platform
