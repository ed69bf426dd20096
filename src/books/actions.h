#pragma once

// Main menu choices 1, 2 and 3.

#include "books/address_book.h"
#include "console/console.h"
#include "platform/platform.h"

namespace kestrun {

void chooseAddresses(Console& console, platform::FileSystem& files, Books& books);
void addAddress(Console& console, platform::FileSystem& files, AddressBook& book);

}  // namespace kestrun
