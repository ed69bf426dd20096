#include "books/add_address.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "books/book_file.h"

namespace kestrun {

namespace {

struct FormField {
  int row;
  std::string_view returnPrompt;
  std::string_view mailingPrompt;
  std::string AddressRecord::*field;
};

constexpr std::array<FormField, 5> kFormFields{{
    {7, "NAME         R1: ", "NAME         M1: ", &AddressRecord::name},
    {9, "STREET       R2: ", "STREET       M2: ", &AddressRecord::street},
    {11, "CITY         R3: ", "CITY         M3: ", &AddressRecord::city},
    {13, "PROVINCE     R4: ", "PROVINCE     M4: ", &AddressRecord::province},
    {15, "POSTAL CODE  R5: ", "POSTAL CODE  M5: ", &AddressRecord::postalCode},
}};

// The message of a full book and the Enter that leads back to the menu.
void sayBookIsFull(Console& console, bool returnBook) {
  console.moveCursor(10, 5);
  console.printText(returnBook ? "THERE ARE ALREADY 10 ADDRESSES IN THE RETURN ADDRESS DATA BASE"
                               : "THERE ARE ALREADY 10 ADDRESSES IN THE MAILING ADDRESS DATA BASE",
                    true);
  console.moveCursor(20, 2);
  console.printText("HIT ENTER TO RETURN TO MAIN MENU. ", true);
  (void)console.readText("", true);
}

}  // namespace

std::string storableField(std::string typed) {
  std::replace(typed.begin(), typed.end(), '"', '\'');
  std::erase_if(typed, [](char c) { return c == 26 || c == 0; });
  return typed;
}

void addAddress(Console& console, platform::FileSystem& files, AddressBook& book) {
  const bool returnBook = book.isReturnBook();
  console.clear();
  loadBook(files, book);

  if (book.count == 10) {
    sayBookIsFull(console, returnBook);
    return;
  }

  console.clear();
  console.moveCursor(5, 5);
  console.printText(returnBook ? "ADD A NEW RETURN ADDRESS" : "ADD A NEW MAILING ADDRESS", true);
  AddressRecord address;
  for (const FormField& field : kFormFields) {
    console.moveCursor(field.row, 5);
    address.*field.field = storableField(
        console.readText(returnBook ? field.returnPrompt : field.mailingPrompt, false));
  }
  if (!appendAddress(files, book, address)) {
    // Another program added the tenth address while the form was filled in.
    console.clear();
    sayBookIsFull(console, returnBook);
  }
}

}  // namespace kestrun
