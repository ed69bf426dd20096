#pragma once

// The two address books: their in-memory tables and the chosen address numbers.

#include <array>
#include <cmath>
#include <cstddef>
#include <string>

namespace kestrun {

struct AddressRecord {
  std::string name;
  std::string street;
  std::string city;
  std::string province;
  std::string postalCode;
  bool operator==(const AddressRecord&) const = default;

  std::size_t heldBytes() const;
};

// The four lines of an address as the envelope has them, on the preview and on the printer:
// the name, the street, the city and the province with a blank between, the postal code.
inline std::array<std::string, 4> envelopeLines(const AddressRecord& record) {
  return {record.name, record.street, record.city + " " + record.province, record.postalCode};
}

// The fields of a record in the order of its line in the book file.
inline constexpr std::array<std::string AddressRecord::*, 5> kRecordFields{
    &AddressRecord::name, &AddressRecord::street, &AddressRecord::city, &AddressRecord::province,
    &AddressRecord::postalCode};

inline std::size_t AddressRecord::heldBytes() const {
  std::size_t total = 0;
  for (std::string AddressRecord::*field : kRecordFields) total += (this->*field).size();
  return total;
}

struct AddressBook {
  const char* fileName;                   // "RETADD.DAT" or "MAILADD.DAT", in the current directory
  int fileNumber;                         // 1 for the return book, 2 for the mailing book
  std::array<AddressRecord, 11> slots{};  // slot 0 is never loaded
  int count = 0;                          // records read by the last load
  // The other book of the run: both tables share one string space, so a load counts the
  // other table's fields too. Null for a book on its own.
  const AddressBook* other = nullptr;

  bool isReturnBook() const { return fileNumber == 1; }

  // The bytes of every field in this table, loaded or left over from an earlier load.
  std::size_t heldBytes() const {
    std::size_t total = 0;
    for (const AddressRecord& record : slots) total += record.heldBytes();
    return total;
  }
};

struct Books {
  AddressBook returnBook{"RETADD.DAT", 1};
  AddressBook mailingBook{"MAILADD.DAT", 2};
  float returnChoice = 0;  // as entered; 0 until chosen
  float mailingChoice = 0;

  Books() { link(); }
  Books(const Books& from)
      : returnBook(from.returnBook),
        mailingBook(from.mailingBook),
        returnChoice(from.returnChoice),
        mailingChoice(from.mailingChoice) {
    link();
  }
  Books& operator=(const Books& from) {
    returnBook = from.returnBook;
    mailingBook = from.mailingBook;
    returnChoice = from.returnChoice;
    mailingChoice = from.mailingChoice;
    link();
    return *this;
  }

 private:
  void link() {
    returnBook.other = &mailingBook;
    mailingBook.other = &returnBook;
  }
};

// The slot that a stored choice selects: the nearest whole number, an exact half going to
// the even neighbour (2.5 -> 2, 3.5 -> 4). Stored choices are 0 or 1 to 10; anything else is
// held to the table's bounds.
inline int slotOfChoice(float choice) {
  if (!(choice >= 0.0f)) return 0;
  if (choice >= 10.0f) return 10;
  const float below = std::floor(choice);
  const float rest = choice - below;  // exact for values of this size
  int slot = static_cast<int>(below);
  if (rest > 0.5f || (rest == 0.5f && slot % 2 == 1)) ++slot;
  return slot;
}

}  // namespace kestrun
