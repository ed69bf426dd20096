// Where the envelope's page goes on a printer's sheet: turned as the printer feeds it, shifted
// by the settings, and moved just enough to keep its ink inside the printer's margins.

#include <gtest/gtest.h>

#include "platform/printers/pages/page_placement.h"

namespace kestrun {
namespace {

using platform::InkBox;
using platform::Margins;
using platform::Turn;

// The ink of a first envelope: the return address 0.204 in from the left edge, the mailing
// address ending 3.9 in from the left and 2.85 in down.
constexpr InkBox kInk{0.204, 0.66, 5.9, 2.85};
constexpr Margins kQuarterInch{0.25, 0.25, 0.25, 0.25};

TEST(PagePlacement, TheTurnFollowsTheSettingThenThePrinter) {
  EXPECT_EQ(platform::printerTurn(Turn::Printer, std::nullopt), Turn::Landscape);
  EXPECT_EQ(platform::printerTurn(Turn::Printer, 4), Turn::Landscape);
  EXPECT_EQ(platform::printerTurn(Turn::Printer, 5), Turn::ReverseLandscape);
  EXPECT_EQ(platform::printerTurn(Turn::Landscape, 5), Turn::Landscape);
  EXPECT_EQ(platform::printerTurn(Turn::ReverseLandscape, 4), Turn::ReverseLandscape);
}

TEST(PagePlacement, TheSheetsMarginsAsTheTurnedEnvelopeIsRead) {
  // Top, right, bottom and left of the portrait sheet; the envelope goes in short edge first.
  const Margins sheet{0.1, 0.2, 0.3, 0.4};
  // Landscape: the envelope's top along the sheet's left edge, its left end at the bottom.
  EXPECT_EQ(platform::readingMargins(Turn::Landscape, sheet), (Margins{0.4, 0.1, 0.2, 0.3}));
  // Reverse landscape: its top along the right edge, its left end at the top.
  EXPECT_EQ(platform::readingMargins(Turn::ReverseLandscape, sheet), (Margins{0.2, 0.3, 0.4, 0.1}));
}

TEST(PagePlacement, MovedJustEnoughAfterTheShift) {
  const struct {
    const char* what;
    InkBox ink;
    double shiftRight, shiftDown;
    Margins margins;
    double right, down;  // where the page ends up
    double movedRight, movedDown;
  } cases[] = {
      {"inside already", {0.3, 0.66, 5.9, 2.85}, 0, 0, kQuarterInch, 0, 0, 0, 0},
      {"the return address in the left margin", kInk, 0, 0, kQuarterInch, 0.046, 0, 0.046, 0},
      {"shifted right past the margin", kInk, 0.5, 0, kQuarterInch, 0.5, 0, 0, 0},
      {"shifted left into the margin", kInk, -0.1, 0, kQuarterInch, 0.046, 0, 0.146, 0},
      {"shifted down, then up out of the bottom margin", kInk, 0, 1.2, kQuarterInch, 0.046, 1.025,
       0.046, -0.175},
      {"shifted far right, then back left", kInk, 3.5, 0, kQuarterInch, 3.35, 0, -0.15, 0},
      {"no margins", kInk, -0.1, -0.5, Margins{}, -0.1, -0.5, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::PlacedPage placed =
        platform::placeOnSheet(c.ink, Turn::Landscape, c.shiftRight, c.shiftDown, c.margins);
    EXPECT_EQ(placed.placement.turn, Turn::Landscape);
    EXPECT_NEAR(placed.placement.right, c.right, 1e-9);
    EXPECT_NEAR(placed.placement.down, c.down, 1e-9);
    EXPECT_NEAR(placed.movedRight, c.movedRight, 1e-9);
    EXPECT_NEAR(placed.movedDown, c.movedDown, 1e-9);
    EXPECT_TRUE(placed.fitsAcross && placed.fitsDown);
  }
}

TEST(PagePlacement, MarginsOfTheTurnedSheetApply) {
  // A sheet with a wide bottom margin: landscape puts it at the envelope's left end,
  // reverse landscape at its right end.
  const Margins sheet{0.1, 0.1, 0.5, 0.1};
  const auto landscape = platform::placeOnSheet(kInk, Turn::Landscape, 0, 0, sheet);
  EXPECT_NEAR(landscape.movedRight, 0.5 - 0.204, 1e-9);
  const auto reverse = platform::placeOnSheet(kInk, Turn::ReverseLandscape, 0, 0, sheet);
  EXPECT_NEAR(reverse.movedRight, 0, 1e-9);
  EXPECT_EQ(reverse.placement.turn, Turn::ReverseLandscape);
}

TEST(PagePlacement, InkLargerThanThePrintableAreaKeepsItsStart) {
  const InkBox wide{0.2, 0.66, 9.4, 2.85};
  const auto placed = platform::placeOnSheet(wide, Turn::Landscape, 0, 0, kQuarterInch);
  EXPECT_FALSE(placed.fitsAcross);
  EXPECT_TRUE(placed.fitsDown);
  EXPECT_NEAR(placed.placement.right, 0.05, 1e-9);
  EXPECT_EQ(platform::placementNote(placed, wide, kQuarterInch),
            "the envelope was moved 0.05 in (1.3 mm) right to keep it inside the printer's "
            "margins of 0.25 in (6.4 mm); the envelope's print is 9.20 in (233.7 mm) wide and "
            "the printer prints 9.00 in (228.6 mm) of it: its right end is cut");
}

TEST(PagePlacement, TheNoteSaysHowFarAndWhy) {
  const auto unmoved =
      platform::placeOnSheet({0.3, 0.66, 5.9, 2.85}, Turn::Landscape, 0, 0, kQuarterInch);
  EXPECT_EQ(platform::placementNote(unmoved, kInk, kQuarterInch), "");
  const auto right = platform::placeOnSheet(kInk, Turn::Landscape, 0, 0, kQuarterInch);
  EXPECT_EQ(platform::placementNote(right, kInk, kQuarterInch),
            "the envelope was moved 0.05 in (1.2 mm) right to keep it inside the printer's "
            "margins of 0.25 in (6.4 mm)");
  const Margins uneven{0.1, 0.2, 0.3, 0.4};
  const auto both = platform::placeOnSheet(kInk, Turn::Landscape, 0, 3.013, uneven);
  EXPECT_EQ(platform::placementNote(both, kInk, uneven),
            "the envelope was moved 0.10 in (2.4 mm) right and 1.94 in (49.2 mm) up to keep it "
            "inside the printer's margins (as the envelope is read: left 0.30 in (7.6 mm), top "
            "0.40 in (10.2 mm), right 0.10 in (2.5 mm), bottom 0.20 in (5.1 mm))");
}

}  // namespace
}  // namespace kestrun
