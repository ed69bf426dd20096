#include "books/actions.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "books/book_file.h"

namespace kestrun {

namespace {

constexpr std::array<std::string_view, 10> kListLabels{"1.  ", "2.  ", "3.  ", "4.  ", "5.  ",
                                                       "6.  ", "7.  ", "8.  ", "9.  ", "10. "};

void listNames(Console& console, const AddressBook& book, int column) {
  for (int n = 1; n <= 10; ++n) {
    console.moveCursor(4 + n, column);
    console.printText(kListLabels[static_cast<std::size_t>(n - 1)], false);
    console.printText(book.slots[static_cast<std::size_t>(n)].name, true);
  }
}

// Asks at row 22 until the number lies in 1 to 10; every answer is stored as it comes.
void askChoice(Console& console, int column, std::string_view prompt, float& choice) {
  for (;;) {
    console.moveCursor(22, column);
    choice = console.readNumber(prompt, false);
    if (choice >= 1.0f && choice <= 10.0f) return;
  }
}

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

}  // namespace

void chooseAddresses(Console& console, platform::FileSystem& files, Books& books) {
  console.clear();
  loadBook(files, books.returnBook);
  console.clear();
  console.moveCursor(2, 6);
  console.printText("RETURN ADDRESSES", true);
  listNames(console, books.returnBook, 2);

  loadBook(files, books.mailingBook);
  console.moveCursor(2, 46);
  console.printText("MAILING ADDRESSES", true);
  listNames(console, books.mailingBook, 42);

  askChoice(console, 2, "RETURN ADDRESS FOR # ? ", books.returnChoice);
  askChoice(console, 45, "MAILING ADDRESS FOR # ? ", books.mailingChoice);
}

std::string storableField(std::string typed) {
  std::replace(typed.begin(), typed.end(), '"', '\'');
  std::erase_if(typed, [](char c) { return c == 26 || c == 0; });
  return typed;
}

namespace {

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
