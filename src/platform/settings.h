#pragma once

// The user's settings: what the settings file says (kestrun.conf, plain `key = value` lines),
// before the environment variables override it. The text is parsed here, without reaching
// the machine; where the file is and how it is read is the platform's (posix/settings_file.h).
//
// Every key is one row of kSettingKeys: its name, the function that stores a value in
// Settings and the one that puts its default back. A new key is one more row and one more field.
//
// Syntax: one `key = value` a line; blanks around the key and the value are dropped. A `#`
// at the start of a line, after a blank or right after the `=` begins a comment that runs to
// the line's end; a `#` inside a value (a file name) is part of it.
// Empty lines and comment lines are skipped. A key may be given once; an empty value is the
// key's default.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrun::platform {

// How the envelope lies on the sheet that a printer takes, long edge down the page: turned
// as the printer prefers, a quarter to the left (IPP's landscape: the top of the envelope
// along the sheet's left edge), or a quarter to the right (reverse-landscape).
enum class Turn { Printer, Landscape, ReverseLandscape };

struct Settings {
  std::string printer;  // what LPT1 is, in the form of KESTRUN_LPT1; empty: the default
  std::string display;  // "terminal" or "window"; empty: the terminal
  std::string books;    // the folder of the books, as written (~/ for the home); empty: none
  Turn turn = Turn::Printer;
  // How far the printed page moves on the envelope, in inches: to the right and down as the
  // envelope is read (negative: left, up).
  double shiftRight = 0;
  double shiftDown = 0;
};

struct SettingKey {
  std::string_view name;
  // Stores the value (blanks dropped, never empty) in the settings; false with the problem.
  bool (*store)(std::string_view value, Settings& settings, std::string& problem);
  // Puts the key's default back (an empty value).
  void (*reset)(Settings& settings);
};

std::span<const SettingKey> settingKeys();

struct SettingsProblem {
  int line = 0;  // counted from 1
  std::string problem;
};

// Reads the text of a settings file into `settings`; the first line that cannot be read
// stops it, with that line and what is wrong with it.
std::optional<SettingsProblem> parseSettings(std::string_view text, Settings& settings);

// Stores one key's value as a line of the file does (blanks around the value dropped, an
// empty value the key's default); what is wrong when the key is unknown or the value does not
// read, and then `settings` is unchanged.
std::optional<std::string> storeSetting(std::string_view name, std::string_view value,
                                        Settings& settings);

// The keyword of a turn as IPP's orientation-requested names it ("printer" for Printer).
constexpr std::string_view turnName(Turn turn) {
  switch (turn) {
    case Turn::Landscape:
      return "landscape";
    case Turn::ReverseLandscape:
      return "reverse-landscape";
    case Turn::Printer:
      break;
  }
  return "printer";
}

}  // namespace kestrun::platform
