#include "platform/printers/pages/page_placement.h"

#include <cmath>
#include <cstdio>

#include "envelope/pcl_renderer.h"

namespace kestrun::platform {

namespace {

// Lengths closer than this are the same: well under a dot of any printer.
constexpr double kSame = 1e-6;

// How far a span [start, end] moves to lie inside [low, high]; its start is kept inside when
// it is longer.
double moveInside(double start, double end, double low, double high, bool& fits) {
  fits = end - start <= high - low + kSame;
  if (!fits || start < low - kSame) return low - start;
  if (end > high + kSame) return high - end;
  return 0;
}

std::string direction(double amount, const char* positive, const char* negative) {
  return lengthText(std::fabs(amount)) + " " + (amount > 0 ? positive : negative);
}

}  // namespace

Turn printerTurn(Turn setting, std::optional<int> preferred) {
  if (setting != Turn::Printer) return setting;
  return preferred == 5 ? Turn::ReverseLandscape : Turn::Landscape;
}

Margins readingMargins(Turn turn, const Margins& sheet) {
  // Landscape: the envelope's top along the sheet's left edge, its left end at the sheet's
  // bottom. Reverse landscape: its top along the right edge, its left end at the top.
  if (turn == Turn::ReverseLandscape) {
    return {sheet.right, sheet.bottom, sheet.left, sheet.top};
  }
  return {sheet.left, sheet.top, sheet.right, sheet.bottom};
}

PlacedPage placeOnSheet(const InkBox& ink, Turn turn, double shiftRight, double shiftDown,
                        const Margins& margins) {
  PlacedPage placed;
  const Margins read = readingMargins(turn, margins);
  placed.movedRight = moveInside(ink.left + shiftRight, ink.right + shiftRight, read.left,
                                 kEnvelopeWidthInches - read.right, placed.fitsAcross);
  placed.movedDown = moveInside(ink.top + shiftDown, ink.bottom + shiftDown, read.top,
                                kEnvelopeHeightInches - read.bottom, placed.fitsDown);
  placed.placement = {turn, shiftRight + placed.movedRight, shiftDown + placed.movedDown};
  return placed;
}

std::string lengthText(double inches) {
  char text[64];
  // Millimetres to a tenth, a half going up: the margins of 1/4 in are 6.35 mm.
  std::snprintf(text, sizeof text, "%.2f in (%.1f mm)", inches,
                static_cast<double>(std::lround(inches * 254.0)) / 10.0);
  return text;
}

std::string placementNote(const PlacedPage& placed, const InkBox& ink, const Margins& margins) {
  const bool movedAcross = std::fabs(placed.movedRight) > kSame;
  const bool movedDown = std::fabs(placed.movedDown) > kSame;
  if (!movedAcross && !movedDown && placed.fitsAcross && placed.fitsDown) return {};
  const Margins read = readingMargins(placed.placement.turn, margins);
  std::string margin;
  if (read.top == read.right && read.right == read.bottom && read.bottom == read.left) {
    margin = "the printer's margins of " + lengthText(read.top);
  } else {
    margin = "the printer's margins (as the envelope is read: left " + lengthText(read.left) +
             ", top " + lengthText(read.top) + ", right " + lengthText(read.right) + ", bottom " +
             lengthText(read.bottom) + ")";
  }
  std::string note;
  if (movedAcross || movedDown) {
    note = "the envelope was moved ";
    if (movedAcross) note += direction(placed.movedRight, "right", "left");
    if (movedAcross && movedDown) note += " and ";
    if (movedDown) note += direction(placed.movedDown, "down", "up");
    note += " to keep it inside " + margin;
  }
  struct Extent {
    bool fits;
    double size, room;
    const char* measure;
    const char* edge;
  };
  const Extent extents[] = {
      {placed.fitsAcross, ink.right - ink.left, kEnvelopeWidthInches - read.left - read.right,
       "wide", "right end"},
      {placed.fitsDown, ink.bottom - ink.top, kEnvelopeHeightInches - read.top - read.bottom,
       "high", "bottom"},
  };
  for (const Extent& extent : extents) {
    if (extent.fits) continue;
    note += std::string(note.empty() ? "" : "; ") + "the envelope's print is " +
            lengthText(extent.size) + " " + extent.measure + " and the printer prints " +
            lengthText(extent.room) + " of it: its " + extent.edge + " is cut";
  }
  return note;
}

}  // namespace kestrun::platform
