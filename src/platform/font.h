#pragma once

#include <array>
#include <cstdint>

// The display adapter's character ROMs: a glyph for each of the 256 bytes of code page 437,
// 8x14 (the graphics screen, and the terminal's pictures) and 8x16 (the 720x400 text screen of
// the window). Row 0 is the top row; bit 7 of a row is its leftmost pixel.
//
// Both are converted at build time from the Terminus console fonts that Debian's
// console-setup-linux installs (tools/font_gen.cpp says how bytes the fonts lack are filled).
// glyph8x14 is in the kestrun_font library, glyph8x16 in kestrun_font16.

namespace kestrun::platform {

const std::array<std::uint8_t, 14>& glyph8x14(std::uint8_t byte);
const std::array<std::uint8_t, 16>& glyph8x16(std::uint8_t byte);

}  // namespace kestrun::platform
