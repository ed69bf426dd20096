#pragma once

// Text between the books' code page 437 and the UTF-8 of today's files and terminals.

#include <string>
#include <string_view>

namespace kestrun::commands {

// The characters of code page 437 bytes, as the screens show them, in UTF-8: bytes 1 to 31 and
// 127 are their glyphs, so every byte of a field has a character of its own.
std::string utf8FromCp437(std::string_view bytes);

struct Cp437Text {
  std::string bytes;            // the text in code page 437
  bool transliterated = false;  // a letter with marks became the nearest letter it has
  // The first character that code page 437 has no place for (the text is then incomplete),
  // as its UTF-8 bytes; empty when every character found one.
  std::string refused;
};

// UTF-8 text in code page 437: each character exactly where code page 437 has it; a letter
// with marks that it lacks as the nearest letter it has (o with double acute as o with
// diaeresis, e with caron as e); typographic quotes, dashes, ellipsis and spaces as their
// plain forms; a tab as a blank. Anything else is refused. `lenient` puts '?' in the place of
// a refused character and goes on.
Cp437Text cp437FromUtf8(std::string_view utf8, bool lenient = false);

// True when the bytes hold a character of more than one byte in valid UTF-8 and nothing that
// is not UTF-8: text that was saved as UTF-8.
bool looksLikeUtf8(std::string_view bytes);

// U+XXXX and the character, for naming a character in a message.
std::string describeCharacter(std::string_view utf8Character);

}  // namespace kestrun::commands
