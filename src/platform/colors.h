#pragma once

#include <array>
#include <cstdint>

// The colours of the PC screens as red, green and blue values.

namespace kestrun::platform {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// EGA colour 0..63: bits 2, 1, 0 are red, green, blue at two thirds; bits 5, 4, 3 add a third.
constexpr Rgb egaColor(int value) {
  auto level = [value](int primaryBit, int secondaryBit) {
    return static_cast<std::uint8_t>(((value >> primaryBit) & 1) * 0xAA +
                                     ((value >> secondaryBit) & 1) * 0x55);
  };
  return Rgb{level(2, 5), level(1, 4), level(0, 3)};
}

// The EGA colours of the default palette: the 16 colours of the text screen, and what the
// graphics screen's attributes show after every change to it.
constexpr std::array<std::uint8_t, 16> kDefaultPalette{0,  1,  2,  3,  4,  5,  20, 7,
                                                       56, 57, 58, 59, 60, 61, 62, 63};

constexpr Rgb textColor(int index) { return egaColor(kDefaultPalette[index & 15]); }

static_assert(textColor(6) == Rgb{0xAA, 0x55, 0x00});  // brown
static_assert(textColor(9) == Rgb{0x55, 0x55, 0xFF});  // light blue

}  // namespace kestrun::platform
