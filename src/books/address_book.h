#pragma once

// The two address books: their in-memory tables and the chosen address numbers.

#include <array>
#include <string>

namespace kestrun {

struct AddressRecord {
  std::string name;
  std::string street;
  std::string city;
  std::string province;
  std::string postalCode;
  bool operator==(const AddressRecord&) const = default;
};

struct AddressBook {
  const char* fileName;  // "RETADD.DAT" or "MAILADD.DAT", in the current directory
  int fileNumber;        // 1 for the return book, 2 for the mailing book
  std::array<AddressRecord, 11> slots{};  // slot 0 is never loaded
  int count = 0;                          // records read by the last load
};

struct Books {
  AddressBook returnBook{"RETADD.DAT", 1};
  AddressBook mailingBook{"MAILADD.DAT", 2};
  float returnChoice = 0;   // as entered; 0 until chosen
  float mailingChoice = 0;
};

}  // namespace kestrun
