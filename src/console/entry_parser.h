#pragma once

// Turning the text of one keyboard entry into the value the entry asked for. Pure functions:
// the entry itself (prompt, echo, "Redo from start") lives in the Console.

#include <string>
#include <string_view>

namespace kestrun {

enum class EntryError {
  None,
  Redo,          // the entry does not read as a value: "Redo from start" only
  Overflow,      // "Overflow", then "Redo from start"
  TypeMismatch,  // "Type mismatch", then "Redo from start"
};

struct NumberEntry {
  EntryError error = EntryError::None;
  float value = 0.0f;
  bool ok() const { return error == EntryError::None; }
};

struct TextEntry {
  bool ok = false;
  std::string value;
};

// A single-precision number: decimal with an E or D exponent, blanks inside ignored, or &H / &O
// / & whole numbers; an optional type character (! # % &) right after it.
NumberEntry parseNumberEntry(std::string_view entry);

// A text: quoted (up to the closing quote) or unquoted (up to a comma, trailing spaces cut).
TextEntry parseTextEntry(std::string_view entry);

// The message shown for a numeric error, empty for the others.
std::string_view entryErrorMessage(EntryError error);

}  // namespace kestrun
