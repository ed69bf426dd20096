#include "console/fill_box.h"

#include <algorithm>
#include <cstdint>

#include "common/program_end.h"

namespace kestrun {

void fillBox(Console& console, int x1, int y1, int x2, int y2, int attribute) {
  if (!console.screen().graphics() || attribute < 0) raiseFatal(ErrorCode::IllegalFunctionCall);

  DrawingState& drawing = console.drawing();
  drawing.lastX = x2;
  drawing.lastY = y2;

  const auto value = static_cast<std::uint8_t>(std::min(attribute, 15));
  int left = std::min(x1, x2);
  int right = std::max(x1, x2);
  int top = std::min(y1, y2);
  int bottom = std::max(y1, y2);
  if (right < drawing.clipLeft || left > drawing.clipRight || bottom < drawing.clipTop ||
      top > drawing.clipBottom) {
    return;
  }
  left = std::max(left, drawing.clipLeft);
  right = std::min(right, drawing.clipRight);
  top = std::max(top, drawing.clipTop);
  bottom = std::min(bottom, drawing.clipBottom);

  console.fillPixels(left, top, right, bottom, value);
}

}  // namespace kestrun
