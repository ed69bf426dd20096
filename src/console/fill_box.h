#pragma once

// The one drawing operation of the graphics screen: a solid box between two corners.

#include "console/console.h"

namespace kestrun {

// Fills the box between the corners (x1, y1) and (x2, y2), given in any order, both ends
// included, with one colour attribute (above 15 drawn as 15), clipped to the screen.
// "Illegal function call" on the text screen or for a negative attribute.
void fillBox(Console& console, int x1, int y1, int x2, int y2, int attribute);

}  // namespace kestrun
