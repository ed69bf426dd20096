#pragma once

// What the vCard and the CSV targets check of a reading: the same contacts and the same
// refusal whether the file comes whole or in small blocks; every contact either an address of
// the books (five fields the add form could hold) or refused with a reason; and the addresses,
// listed as CSV and as vCard, read back to the same bytes.

#include <string>
#include <string_view>
#include <vector>

#include "commands/address_formats.h"
#include "commands/contact_address.h"
#include "commands/contacts.h"
#include "fuzz_check.h"

namespace kestrun::fuzzing {

inline bool sameReading(const commands::ContactsReading& a, const commands::ContactsReading& b) {
  if (a.error != b.error || a.errorLine != b.errorLine || a.contacts.size() != b.contacts.size())
    return false;
  for (std::size_t i = 0; i < a.contacts.size(); ++i) {
    const commands::Contact& x = a.contacts[i];
    const commands::Contact& y = b.contacts[i];
    if (x.line != y.line || x.name != y.name || x.streetLines != y.streetLines ||
        x.city != y.city || x.province != y.province || x.postalCode != y.postalCode ||
        x.country != y.country || x.label != y.label || x.refusal != y.refusal)
      return false;
  }
  return true;
}

inline void checkReading(std::string_view bytes, const commands::ColumnChoice& columns,
                         std::size_t block) {
  const commands::ContactsReading whole = commands::readContactsFromBytes(bytes, columns);
  REQUIRE(sameReading(whole, commands::readContactsFromBytes(bytes, columns, block)));
  REQUIRE(whole.ok() || whole.contacts.empty());
  AddressBook book{"MAILADD.DAT", 2};
  for (const commands::Contact& contact : whole.contacts) {
    const commands::ContactAddress address = commands::addressOfContact(contact);
    if (!address.refusal.empty()) continue;
    for (std::string AddressRecord::*field : kRecordFields) {
      const std::string& text = address.record.*field;
      REQUIRE(text.size() <= 255);
      REQUIRE(text.find_first_of(std::string("\"\x1a\0", 3)) == std::string::npos);
    }
    // The round trip needs what the formats carry: a name and some address, no line break,
    // no blanks alone in a field (a CSV reader takes those for empty).
    const AddressRecord& r = address.record;
    bool plain = !r.name.empty() && (!r.street.empty() || !r.city.empty() || !r.postalCode.empty());
    for (std::string AddressRecord::*field : kRecordFields) {
      const std::string& text = r.*field;
      const bool blanksOnly = !text.empty() && text.find_first_not_of(' ') == std::string::npos;
      plain = plain && !blanksOnly;
    }
    if (plain && book.count < 10) book.slots[static_cast<std::size_t>(++book.count)] = r;
  }
  for (const std::string& listed : {commands::csvOfBook(book), commands::vcardOfBook(book)}) {
    const commands::ContactsReading again = commands::readContactsFromBytes(listed);
    REQUIRE(again.ok());
    REQUIRE(again.contacts.size() == static_cast<std::size_t>(book.count));
    for (int n = 1; n <= book.count; ++n) {
      const commands::ContactAddress back =
          commands::addressOfContact(again.contacts[static_cast<std::size_t>(n - 1)]);
      REQUIRE(back.refusal.empty());
      REQUIRE(back.record == book.slots[static_cast<std::size_t>(n)]);
    }
  }
}

}  // namespace kestrun::fuzzing
