#pragma once

// The PC's colours as a terminal can show them: exactly in 24-bit colour, otherwise the
// nearest entry of the xterm 256-colour table or of the 16 ANSI colours.

#include <cstdint>

#include "platform/colors.h"

namespace kestrun::platform {

enum class ColorDepth { Sixteen, Palette256, TrueColor };

// A colour as the terminal receives it: 0xRRGGBB in 24-bit colour, the table index otherwise.
using TermColor = std::uint32_t;
inline constexpr TermColor kTerminalDefault = 0xFF000000;  // the terminal's own colour

// The nearest entry of the xterm 256-colour table (16..255) and of the 16 PC colours.
int nearest256(Rgb color);
int nearest16(Rgb color);

// A colour at the terminal's depth.
TermColor terminalColor(Rgb color, ColorDepth depth);

}  // namespace kestrun::platform
