#pragma once

// The printed envelopes as the page that the browser's print dialog prints: one sheet of
// 9.5 x 4.125 in per envelope, with no margins, its text real text in the site's two fonts,
// every glyph where the renderer put it (an SVG text element per run, with one x per
// character, turned with the page's orientation, slanted for italic), the underlines as
// rectangles, so that the browser's PDF or printer gets the same layout as a `pdf:` page.

#include <span>
#include <string>

#include "envelope/pcl_renderer.h"
#include "platform/web/web_fonts.h"

namespace kestrun::platform {

// The markup of the pages (one <svg> each), for the page's print area.
std::string printMarkup(std::span<const PrintedPage> pages);

}  // namespace kestrun::platform
