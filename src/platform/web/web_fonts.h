#pragma once

// The two fonts of the printed page that ship with the site (in its fonts/ folder), with
// the advances the renderer lays the page out with. The table is made at build time by the
// native build's kestrun_web_font_metrics from the very files the site ships, the same way
// the native page surfaces measure a font, so that the browser's page and a `pdf:` page in
// the same fonts place every byte alike.

#include <array>
#include <cstdint>

#include "envelope/pcl_renderer.h"

namespace kestrun::platform {

struct WebFontFace {
  const char* family;  // the name the print page gives it (its @font-face)
  const char* file;    // in the site, e.g. "fonts/DejaVuSansMono.ttf"
  // The font matrix in points: the size across and down (the fixed-pitch face is squeezed
  // across to cells of 1/12 in).
  double sizeAcross;
  double sizeDown;
  std::array<int, 256> advances;  // in 1/300 in
};

extern const WebFontFace kWebFixedPitchFace;
extern const WebFontFace kWebProportionalFace;

inline const WebFontFace& webFace(PclFont font) {
  return font == PclFont::Proportional ? kWebProportionalFace : kWebFixedPitchFace;
}

class WebFontMetrics : public PclFontMetrics {
 public:
  int advance(PclFont font, std::uint8_t byte) const override {
    return webFace(font).advances[byte];
  }
};

}  // namespace kestrun::platform
