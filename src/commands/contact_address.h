#pragma once

// A contact as an address of the books: five fields in code page 437, stored as the add form
// stores what is typed.

#include <string>

#include "books/address_book.h"
#include "commands/contacts.h"

namespace kestrun::commands {

struct ContactAddress {
  AddressRecord record;
  // Why the contact is no address of a book (no postal address, a character that code page 437
  // has no place for); empty when it is one.
  std::string refusal;
  bool transliterated = false;  // a letter with marks became the nearest letter it has
};

// The fields: the name; the street, with a second street line (apartment, box) after a comma;
// the city; the province; the postal code, with the country after it where there is one. A
// contact with a formatted address only has it taken apart into those. Each field in code page
// 437, and at most as long as the add form takes (255).
ContactAddress addressOfContact(const Contact& contact);

}  // namespace kestrun::commands
