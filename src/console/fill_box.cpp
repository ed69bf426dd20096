#include "console/fill_box.h"

#include <algorithm>
#include <cstdint>

#include "common/program_end.h"

namespace kestrun {

namespace {

// The clip rectangle, inclusive. Every change to the graphics screen sets it to the whole
// screen and nothing narrows it, so it is the screen's own bounds. (The graphics cursor that
// a drawing operation moves is read by nothing, and is not kept.)
constexpr int kClipLeft = 0;
constexpr int kClipTop = 0;
constexpr int kClipRight = platform::Screen::kWidth - 1;
constexpr int kClipBottom = platform::Screen::kHeight - 1;

}  // namespace

void fillBox(Console& console, int x1, int y1, int x2, int y2, int attribute) {
  if (!console.screen().graphics() || attribute < 0) raiseFatal(ErrorCode::IllegalFunctionCall);

  const auto value = static_cast<std::uint8_t>(std::min(attribute, 15));
  int left = std::min(x1, x2);
  int right = std::max(x1, x2);
  int top = std::min(y1, y2);
  int bottom = std::max(y1, y2);
  if (right < kClipLeft || left > kClipRight || bottom < kClipTop || top > kClipBottom) return;
  left = std::max(left, kClipLeft);
  right = std::min(right, kClipRight);
  top = std::max(top, kClipTop);
  bottom = std::min(bottom, kClipBottom);

  console.fillPixels(left, top, right, bottom, value);
}

}  // namespace kestrun
