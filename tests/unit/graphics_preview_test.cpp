#include <gtest/gtest.h>

#include <string>

#include "console_screen_dump.h"
#include "envelope/preview.h"
#include "graphics_pixels.h"

namespace kestrun {
namespace {

using testing::attributesIn;
using testing::attributesOfCell;
using testing::ConsoleRig;
using testing::cursorOf;
using testing::rowText;
using testing::textShows;
using Attrs = std::set<std::uint8_t>;

AddressRecord sampleReturn() {
  return {"Tomasz Brzezinski", "88 Larch Row", "Oakridge", "ON", "K2P 0L7"};
}
AddressRecord sampleMailing() {
  return {"Dr. Amara Quist", "1203 Bellwether Road", "Saint-Lys", "QC", "H3Z 1R9"};
}

struct PreviewRig : ConsoleRig {
  Books books;

  // The menu's text screen is on when the preview starts.
  PreviewRig() {
    console.setColors(7, 1, 3);
    console.clear();
    console.printText("the menu", true);
  }
  void preview(std::string_view typed = "\r") {
    keys.type(typed);
    previewEnvelope(console, books);
  }
};

TEST(Preview, EnvelopeStampAndBothAddressesOnTheGraphicsScreen) {
  PreviewRig rig;
  rig.books.returnBook.slots[2] = sampleReturn();
  rig.books.mailingBook.slots[3] = sampleMailing();
  rig.books.returnChoice = 2;
  rig.books.mailingChoice = 3;
  // While the entry waits: the cursor where the typed text starts, drawn in the text colour.
  bool waited = false;
  rig.keys.onEmpty = [&] {
    if (waited) return;
    waited = true;
    const platform::Screen& shown = rig.display.last;
    EXPECT_EQ(shown.mode, platform::ScreenMode::Graphics);
    EXPECT_TRUE(shown.cursor.visible);
    EXPECT_EQ(cursorOf(shown), std::make_pair(20, 25));
    EXPECT_EQ(shown.foreground, 1);
    rig.keys.type("\r");
  };
  rig.preview("");
  ASSERT_TRUE(waited);

  const platform::Screen& s = rig.screen();
  EXPECT_TRUE(s.graphics());
  EXPECT_EQ(s.palette[0], 7);   // light grey background
  EXPECT_EQ(s.palette[1], 1);   // blue
  EXPECT_EQ(s.palette[8], 56);  // dark grey

  // The envelope to (600, 250) inclusive; the background beyond it.
  EXPECT_EQ(s.pixel(0, 0), 8);
  EXPECT_EQ(s.pixel(600, 250), 8);
  EXPECT_EQ(s.pixel(601, 250), 0);
  EXPECT_EQ(s.pixel(600, 251), 0);
  EXPECT_EQ(attributesIn(s, 0, 251, 639, 265), Attrs{0});
  EXPECT_EQ(attributesIn(s, 601, 0, 639, 349), Attrs{0});
  // The stamp, (520, 10) to (590, 60), over the envelope.
  EXPECT_EQ(attributesIn(s, 520, 10, 590, 60), Attrs{1});
  EXPECT_EQ(s.pixel(519, 10), 8);
  EXPECT_EQ(s.pixel(591, 60), 8);
  EXPECT_EQ(s.pixel(555, 9), 8);
  EXPECT_EQ(s.pixel(555, 61), 8);

  // Each address line: blue glyphs on a light grey band exactly as long as the text.
  const struct {
    int row, column;
    std::string text;
    // clang-format off
  } lines[] = {
      {2, 3, "Tomasz Brzezinski"}, {3, 3, "88 Larch Row"}, {4, 3, "Oakridge ON"},
      {5, 3, "K2P 0L7"},
      {12, 30, "Dr. Amara Quist"}, {13, 30, "1203 Bellwether Road"}, {14, 30, "Saint-Lys QC"},
      {15, 30, "H3Z 1R9"},
  };
  // clang-format on
  for (const auto& line : lines) {
    SCOPED_TRACE(line.text);
    EXPECT_TRUE(textShows(s, line.row, line.column, line.text, 1));
    EXPECT_EQ(attributesOfCell(s, line.row, line.column - 1), Attrs{8});
    EXPECT_EQ(attributesOfCell(s, line.row, line.column + int(line.text.size())), Attrs{8});
    EXPECT_EQ(rowText(s, line.row), std::string(line.column - 1, ' ') + line.text);
  }
  EXPECT_EQ(attributesOfCell(s, 6, 3), Attrs{8});
  EXPECT_EQ(attributesOfCell(s, 16, 30), Attrs{8});

  // The prompt below the envelope, and the entry's line end after Enter.
  EXPECT_TRUE(textShows(s, 20, 2, "HIT ENTER TO CONTINUE :", 1));
  EXPECT_EQ(rowText(s, 20), " HIT ENTER TO CONTINUE :");
  EXPECT_EQ(cursorOf(s), std::make_pair(21, 1));
  EXPECT_EQ(rig.keys.keysRead, 1u);
}

TEST(Preview, NothingChosenLeavesTwoSingleBlanksInsideTheEnvelope) {
  PreviewRig rig;
  rig.books.returnBook.slots[1] = sampleReturn();  // loaded but not chosen
  rig.preview();
  const platform::Screen& s = rig.screen();
  EXPECT_EQ(attributesOfCell(s, 4, 3), Attrs{0});
  EXPECT_EQ(attributesOfCell(s, 14, 30), Attrs{0});
  // Every other envelope pixel is dark grey or the stamp's blue.
  long grey = 0;
  for (int y = 0; y <= 250; ++y) {
    for (int x = 0; x <= 600; ++x) grey += s.pixel(x, y) == 0;
  }
  EXPECT_EQ(grey, 2L * 8 * 14);
  EXPECT_EQ(attributesIn(s, 520, 10, 590, 60), Attrs{1});
}

// The slot of a choice is the nearest whole number, halves to even.
TEST(Preview, ChoicesRoundToTheNearestSlotHalvesToEven) {
  const struct {
    float choice;
    int slot;
  } cases[] = {{1.0f, 1}, {2.5f, 2}, {3.5f, 4}, {1.4999f, 1}, {9.5f, 10}, {10.0f, 10}};
  for (const auto& c : cases) {
    PreviewRig rig;
    for (int slot = 1; slot <= 10; ++slot) {
      rig.books.returnBook.slots[slot].name = "R" + std::to_string(slot);
      rig.books.mailingBook.slots[slot].name = "M" + std::to_string(slot);
    }
    rig.books.returnChoice = c.choice;
    rig.books.mailingChoice = c.choice;
    rig.preview();
    EXPECT_EQ(rowText(rig.screen(), 2), "  R" + std::to_string(c.slot)) << c.choice;
    EXPECT_EQ(rowText(rig.screen(), 12), std::string(29, ' ') + "M" + std::to_string(c.slot))
        << c.choice;
  }
}

TEST(Preview, LongLinesMoveToTheNextRowAndAreOverwrittenByTheNextLine) {
  PreviewRig rig;
  AddressRecord& ret = rig.books.returnBook.slots[1];
  ret = sampleReturn();
  ret.name = std::string(79, 'N');  // 78 fit after column 3
  ret.city = std::string(63, 'c');  // with " ON": to column 68, over the stamp
  AddressRecord& mail = rig.books.mailingBook.slots[1];
  mail = sampleMailing();
  mail.street = std::string(52, 'S');  // 51 fit after column 30
  rig.books.returnChoice = 1;
  rig.books.mailingChoice = 1;
  rig.preview();
  const platform::Screen& s = rig.screen();

  EXPECT_EQ(attributesOfCell(s, 2, 3), Attrs{8}) << "row 2 keeps the envelope";
  EXPECT_EQ(rowText(s, 3), "NN88 Larch Row" + std::string(65, 'N'));
  EXPECT_TRUE(textShows(s, 3, 1, "NN88", 1));
  EXPECT_TRUE(textShows(s, 3, 79, "N", 1));

  // Row 4, columns 3 to 68: the city's band covers the stamp's columns 66 to 68.
  EXPECT_TRUE(textShows(s, 4, 65, "c ON", 1));
  EXPECT_EQ(attributesOfCell(s, 4, 66), Attrs{0});
  EXPECT_EQ(attributesIn(s, 8 * 68, 42, 590, 55), Attrs{1}) << "the rest of the stamp stays";

  EXPECT_EQ(rowText(s, 12), std::string(29, ' ') + "Dr. Amara Quist");
  EXPECT_EQ(rowText(s, 13), "");
  EXPECT_EQ(attributesOfCell(s, 13, 30), Attrs{8}) << "row 13 keeps the envelope";
  EXPECT_EQ(rowText(s, 14), std::string(29, 'S') + "Saint-Lys QC" + std::string(11, 'S'));
  EXPECT_TRUE(textShows(s, 14, 1, std::string(29, 'S'), 1));
  EXPECT_TRUE(textShows(s, 14, 42, std::string(11, 'S'), 1));
  EXPECT_EQ(rowText(s, 15), std::string(29, ' ') + "H3Z 1R9");
}

TEST(Preview, OnlyANumberEndsItLettersBringRedoFromStart) {
  PreviewRig rig;
  rig.preview("abc\r\r");
  const platform::Screen& s = rig.screen();
  EXPECT_EQ(rowText(s, 20), " HIT ENTER TO CONTINUE :abc");
  EXPECT_EQ(rowText(s, 21), "");
  EXPECT_EQ(rowText(s, 22), "Redo from start");
  EXPECT_EQ(rowText(s, 23), "HIT ENTER TO CONTINUE :");
  EXPECT_TRUE(textShows(s, 22, 1, "Redo from start", 1));
  EXPECT_EQ(rig.keys.keysRead, 5u);
  EXPECT_EQ(cursorOf(s), std::make_pair(24, 1));
}

}  // namespace
}  // namespace kestrun
