#include "books/actions.h"

namespace kestrun {

// Filled in with the address books.
void chooseAddresses(Console&, platform::FileSystem&, Books&) {}
void addAddress(Console&, platform::FileSystem&, AddressBook&) {}

}  // namespace kestrun
