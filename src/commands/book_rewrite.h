#pragma once

// Writing a book file anew, which the program itself never does: under the book's lock, the
// old file kept as BOOK.bak, the new one written whole beside it and renamed over it, so that
// a reader (the program, another kestrun) finds the old book or the new one, never half of
// one. An append that waited for the lock meanwhile goes into the new file (appendAddress
// opens it again).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kestrun::commands {

// The first `most` bytes of the file (all of a shorter one).
std::string readFileStart(platform::File& file, std::uint64_t most);

// The file's bytes from its first; a file of more than `most` bytes is refused with "Out of
// string space".
std::string readWholeFile(platform::File& file, std::uint64_t most);

// Writes the file `name` whole through a new file beside it, flushed to the device and then
// renamed over `name`. `fill` writes the bytes. The new file gets the permissions of `like`
// (a book's backup is as private as the book), which lies in the same folder. On a failure
// the new file is removed and `name` is as it was.
void writeBeside(platform::FileSystem& files, std::string_view name,
                 const std::function<void(platform::File&)>& fill, std::string_view like);

// Writes bytes to a file, raising a FatalError when they cannot all be written.
void writeBytes(platform::File& file, std::string_view bytes);

// Copies the bytes from `begin` to `end` of `from` to where `to` stands.
void copyBytes(platform::File& from, std::uint64_t begin, std::uint64_t end, platform::File& to);

// The locked book written anew: its old bytes first as BOOK.bak, then `fill`'s over it.
// Gives the name of the backup.
std::string replaceBook(platform::FileSystem& files, std::string_view name, platform::File& locked,
                        const std::function<void(platform::File&)>& fill);

// A name that no file has yet: `base`, else base.2, base.3, ...
std::string freeName(platform::FileSystem& files, const std::string& base);

}  // namespace kestrun::commands
