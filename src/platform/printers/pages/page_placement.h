#pragma once

// Where the envelope's page goes on what a printer takes. A printer takes a #10 envelope
// short edge first, on a portrait sheet of 4.125 x 9.5 in, and prints nothing within its
// margins. The page is turned onto that sheet the way the printer feeds it (as it prefers,
// or as the turn setting says), moved by the shift setting, and then moved just enough to keep
// every mark inside the margins: never scaled, its layout never changed.
//
// Lengths are in inches. "As read" is the envelope in reading position, long edge across:
// x from its left edge, y down from its top edge.

#include <optional>
#include <string>

#include "platform/settings.h"

namespace kestrun::platform {

// The margins of a sheet as IPP names them: of the portrait sheet, top first.
struct Margins {
  double top = 0, right = 0, bottom = 0, left = 0;
  bool operator==(const Margins&) const = default;
};

// A rectangle as the envelope is read.
struct InkBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// How the page is drawn.
struct PagePlacement {
  // Printer: on the envelope's own page (9.5 x 4.125 in, as read), for a file; Landscape or
  // ReverseLandscape: on the printer's portrait sheet, turned so.
  Turn turn = Turn::Printer;
  double right = 0, down = 0;  // how far every mark moves, as read
  bool operator==(const PagePlacement&) const = default;
};

// What a placed page is drawn on, in inches: the envelope's own page (9.5 x 4.125 in) where
// it is not turned, the printer's portrait sheet (4.125 x 9.5 in) where it is.
// An upright face drawn as italic (where a family has no italic face) leans this far across for
// each em up, on every surface.
inline constexpr double kItalicSlant = 0.2;

struct SheetSize {
  double width = 0, height = 0;
};
SheetSize sheetSize(Turn turn);

// Where a point of the envelope as read lands on that sheet, in the units of both (points,
// say): x' = xx * x + xy * y + x0, y' = yx * x + yy * y + y0 (the order of cairo's matrices and
// SVG's matrix(xx yx xy yy x0 y0)). Landscape puts the envelope's top along the sheet's left
// edge, reverse landscape along its right edge; the move is the envelope's own, as read.
struct SheetMatrix {
  double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
};
SheetMatrix sheetMatrix(const PagePlacement& placement, double unitsPerInch);

// The turn that a printer gets: the setting, or where the setting leaves it to the printer,
// the printer's landscape-orientation-requested-preferred (4 landscape, 5 reverse-landscape),
// and landscape when it lists none.
Turn printerTurn(Turn setting, std::optional<int> preferred);

// The sheet's margins as the envelope is read when it is turned so onto the sheet.
Margins readingMargins(Turn turn, const Margins& sheet);

struct PlacedPage {
  PagePlacement placement;
  // What the margins added to the shift, as read.
  double movedRight = 0, movedDown = 0;
  // Whether the ink fits between the margins at all; where it does not, its start (the left
  // or top) is kept inside.
  bool fitsAcross = true, fitsDown = true;
};

// The page whose marks are `ink` on the sheet with `margins`, turned `turn` (Landscape or
// ReverseLandscape), shifted right and down, then moved as little as keeps the ink inside.
PlacedPage placeOnSheet(const InkBox& ink, Turn turn, double shiftRight, double shiftDown,
                        const Margins& margins);

// What the user is told of a page that the margins moved or cut; empty when they did neither.
std::string placementNote(const PlacedPage& placed, const InkBox& ink, const Margins& margins);

// A length for the user: "0.05 in (1.3 mm)".
std::string lengthText(double inches);

}  // namespace kestrun::platform
