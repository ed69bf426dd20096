#pragma once

// Pictures of the screen: 640x350 pixels as the adapter shows them, cursor included.

#include <string>
#include <vector>

#include "platform/colors.h"
#include "platform/screen.h"

namespace kestrun::platform {

// The screen as 640x350 colours, row by row: the graphics screen's pixels through its
// palette, the text screen's cells drawn with the 8x14 font (a blinking cell in its visible
// phase). A visible cursor is drawn as the adapter draws it.
std::vector<Rgb> renderScreen(const Screen& screen);

// Writes renderScreen as an 8-bit RGB PNG file; false when the file cannot be written.
bool writeScreenPng(const Screen& screen, const std::string& path);

}  // namespace kestrun::platform
