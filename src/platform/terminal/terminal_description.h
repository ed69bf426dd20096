#pragma once

// What the program needs to know of the terminal it runs in, read from terminfo (with the
// xterm forms where terminfo has nothing): the strings that set it up and give it back, the
// display's strings, the colour depth, the character set it speaks (the locale's, with its
// line-drawing set) and the key strings. Without TERM, or with a TERM that terminfo does not
// know, it is taken as a plain ANSI terminal.

#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/character_set.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_encoder.h"

namespace kestrun::platform {

// What giving the terminal back undoes, piece by piece.
struct RestoreParts {
  std::string attributes;   // colours and blinking off
  std::string cursorShape;  // the terminal's own cursor shape
  std::string cursorColor;  // the terminal's own cursor colour
  std::string lineDrawing;  // the ordinary character set, not the line-drawing one
  std::string showCursor;
  std::string keys;                       // keypad keys and distinct key reports off
  std::string screen;                     // the normal screen back, or this one cleared
  bool screenRestoresAttributes = false;  // leaving the alternate screen puts back the colours
};

struct TerminalDescription {
  bool usable = false;  // the terminal can address its cursor
  // Why not, and what to do, when it cannot: a note for after the end (notes.h).
  std::string unusable;
  std::string setup;    // alternate screen, keypad keys, cursor hidden, distinct key reports
  std::string restore;  // all of that undone, the normal screen back, whatever happened
  RestoreParts restoreParts;
  // The same, leaving out what the terminal shows as found already: the cursor when it is
  // shown, its shape when none was set, its colour when none was set.
  std::string restoreFor(bool cursorShown, bool shapeSet, bool colorSet) const;
  TerminalCapabilities capabilities;
  CharacterSet charset;
  // The set-up enters an alternate screen that starts blank (xterm's mode 1049 clears it;
  // an older alternate screen, or none, keeps what was there).
  bool alternateScreenClears = false;
  std::vector<KeySequence> keys;
};

// `term` and `colorTerm` are the values of TERM and COLORTERM (null when unset), `codeset` the
// locale's character set (localeCodeset()).
TerminalDescription describeTerminal(int fd, const char* term, const char* colorTerm,
                                     std::string_view codeset = "UTF-8");

}  // namespace kestrun::platform
