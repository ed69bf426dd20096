#pragma once

// The title screen: the first thing the program shows, handed over to the main menu by the
// program's one timer 15 seconds (273 clock ticks) after it is drawn.

#include "app/program.h"

namespace kestrun {

// Draws the title on the graphics screen, starts the timer and waits for its expiry. Returns
// when the expiry is delivered; the caller then enters the main menu. Reads no keys: what is
// typed meanwhile stays in the type-ahead for the menu's first entry.
void showTitleScreen(Program& program);

}  // namespace kestrun
