#include "envelope/preview.h"

#include <array>
#include <string>

#include "console/fill_box.h"

namespace kestrun {

namespace {

void writeAddress(Console& console, const AddressRecord& record, int firstRow, int column) {
  const std::array<std::string, 4> lines = envelopeLines(record);
  for (int n = 0; n < 4; ++n) {
    console.moveCursor(firstRow + n, column);
    console.printText(lines[n], true);
  }
}

}  // namespace

void previewEnvelope(Console& console, const Books& books) {
  console.clear();
  console.setMode(platform::ScreenMode::Graphics);
  console.setColors(1, 7);                // blue text; attribute 0 shows light grey
  fillBox(console, 0, 0, 600, 250, 8);    // the envelope, dark grey
  fillBox(console, 590, 10, 520, 60, 1);  // the stamp, blue, in its upper right corner

  writeAddress(console, books.returnBook.slots[slotOfChoice(books.returnChoice)], 2, 3);
  writeAddress(console, books.mailingBook.slots[slotOfChoice(books.mailingChoice)], 12, 30);

  // The picture stays until an entry that reads as a number; the number itself is not used.
  console.moveCursor(20, 2);
  (void)console.readNumber("HIT ENTER TO CONTINUE :", false);
}

}  // namespace kestrun
