/*
 * Shows the two books side by side and has the user pick one number from each. Each book is read
 * from its file on every call, before its names are drawn, since the lists are filled from the
 * slots. The answers are left in books as floats.
 */
#include "books/choose_addresses.h"

#include <array>
#include <string_view>

#include "books/book_file.h"

namespace kestrun {

namespace {

constexpr std::array<std::string_view, 10> kListLabels{"1.  ", "2.  ", "3.  ", "4.  ", "5.  ",
                                                       "6.  ", "7.  ", "8.  ", "9.  ", "10. "};

void listNames(Console& console, const AddressBook& book, int column) {
  // Ten rows are drawn whatever the count, so slots above it show the names they already held.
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
    // Only the range is tested: 2.5 passes and is kept unrounded, while 0 or 10.5 asks again.
    if (choice >= 1.0f && choice <= 10.0f) return;
  }
}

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

}  // namespace kestrun
