#pragma once

// The 8-bit charsets that contact files name or are saved in, to UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace kestrun::commands {

// Windows-1252: ISO 8859-1 with printable characters in 0x80 to 0x9F (the euro sign, curly
// quotes, dashes); its five unassigned bytes become U+FFFD.
std::string utf8FromWindows1252(std::string_view bytes);

// Bytes in a charset named as vCard 2.1 names it (CHARSET=UTF-8, ISO-8859-1, WINDOWS-1252,
// US-ASCII, case as it comes) as UTF-8; nullopt for a charset not read, or bytes that are not
// in it.
std::optional<std::string> utf8FromCharset(std::string_view charset, std::string_view bytes);

}  // namespace kestrun::commands
