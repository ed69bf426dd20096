#pragma once

#include <array>
#include <cstdint>

// The display adapter's character ROM: an 8x14 glyph for each of the 256 bytes of code page
// 437. Row 0 is the top row; bit 7 of a row is its leftmost pixel. The core paints graphics
// text with it, the platform draws pictures and terminal cells with it.
//
// The glyphs are converted at build time from the Terminus 8x14 console font that Debian's
// console-setup-linux installs (tools/font_gen.cpp says how bytes the font lacks are filled).

namespace kestrun::platform {

const std::array<std::uint8_t, 14>& glyph8x14(std::uint8_t byte);

}  // namespace kestrun::platform
