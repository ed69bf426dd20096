#pragma once

// A book's addresses written as CSV (RFC 4180, a header row) and as vCard 4.0, both in UTF-8,
// so that `kestrun import` reads them back to the same bytes.

#include <string>

#include "books/address_book.h"

namespace kestrun::commands {

// Slots 1 to book.count.
std::string csvOfBook(const AddressBook& book);
std::string vcardOfBook(const AddressBook& book);

}  // namespace kestrun::commands
