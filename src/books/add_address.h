#pragma once

// Main menu choices 2 and 3: the form that adds an address to the return or the mailing book.

#include <string>

#include "books/address_book.h"
#include "console/console.h"
#include "platform/platform.h"

namespace kestrun {

void addAddress(Console& console, platform::FileSystem& files, AddressBook& book);

// A typed field as it is stored: the book file cannot carry a double quote or a byte 26 inside
// a field, so a double quote becomes an apostrophe and a byte 26 is dropped; a NUL byte, which
// the reader would drop anyway, is dropped here too.
std::string storableField(std::string typed);

}  // namespace kestrun
