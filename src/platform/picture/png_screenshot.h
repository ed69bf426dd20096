#pragma once

// Pictures of the screen as PNG files, pixel for pixel as the monitor shows it, cursor
// included (window/screen_picture.h draws them).

#include <string>

#include "platform/picture/screen_picture.h"
#include "platform/screen.h"

namespace kestrun::platform {

// Writes the screen as an 8-bit RGB PNG file: 640x350, or 720x400 for the text screen in
// 9x16 cells (a run in the window); a blinking cell in its visible phase. False when the file
// cannot be written.
bool writeScreenPng(const Screen& screen, const std::string& path,
                    TextCells cells = TextCells::Ega8x14);

}  // namespace kestrun::platform
