#pragma once

// The two fonts of the printed page that ship with the site (in its fonts/ folder): the
// monospaced one draws Courier and Letter Gothic, the serif one CG Times and Univers, as the
// native page surfaces draw them with only these two fonts installed. The table is made at
// build time by the native build's kestrun_web_font_metrics from the very files the site
// ships, so that the browser's page and a `pdf:` page in the same fonts draw every glyph
// alike.

#include "envelope/pcl_renderer.h"

namespace kestrun::platform {

struct WebFontFace {
  const char* family;  // the family's own name
  const char* file;    // in the site, e.g. "fonts/DejaVuSansMono.ttf"
  // The monospaced face: the advance of its cells, in em (it is squeezed across to fill the
  // printer's cells); 0 for the serif one.
  double cellEm;
};

extern const WebFontFace kWebFixedPitchFace;
extern const WebFontFace kWebProportionalFace;

inline const WebFontFace& webFace(PclTypeface typeface) {
  return fixedPitchTypeface(typeface) ? kWebFixedPitchFace : kWebProportionalFace;
}

}  // namespace kestrun::platform
