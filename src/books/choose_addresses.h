#pragma once

// Main menu choice 1: both books listed side by side, and the two address numbers asked for.

#include "books/address_book.h"
#include "console/console.h"
#include "platform/platform.h"

namespace kestrun {

void chooseAddresses(Console& console, platform::FileSystem& files, Books& books);

}  // namespace kestrun
