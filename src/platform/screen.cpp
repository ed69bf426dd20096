/*
 * Merges written areas into one column range per row, then uses those ranges to bring a second
 * screen up to date. The touch functions widen the ranges, and applyChanges copies just what they
 * name, so a write that was not touched never reaches the copy. It also reports whether the
 * copying changed anything that counts in the current mode.
 */
#include "platform/screen.h"

#include <algorithm>

namespace kestrun::platform {

void ScreenChanges::touch(int row, int first, int last) {
  if (row < 1 || row > Screen::kRows) return;
  first = std::max(first, 1);
  last = std::min(last, Screen::kColumns);
  if (first > last) return;
  Span& span = rows[static_cast<std::size_t>(row - 1)];
  // An empty span holds first 0, which the minimum below would keep, leaving the row marked as
  // unchanged.
  if (span.empty()) {
    span.first = static_cast<std::uint8_t>(first);
    span.last = static_cast<std::uint8_t>(last);
    return;
  }
  // One range covers the gap as well: 10..12 followed by 40..41 becomes 10..41.
  span.first = static_cast<std::uint8_t>(std::min<int>(span.first, first));
  span.last = static_cast<std::uint8_t>(std::max<int>(span.last, last));
}

void ScreenChanges::touchRows(int first, int last) {
  for (int row = std::max(first, 1); row <= std::min(last, Screen::kRows); ++row) {
    rows[static_cast<std::size_t>(row - 1)] = Span{1, Screen::kColumns};
  }
}

bool ScreenChanges::empty() const {
  return !cursor && std::all_of(rows.begin(), rows.end(), [](Span s) { return s.empty(); });
}

bool applyChanges(Screen& copy, const Screen& screen, const ScreenChanges& changes) {
  // Compared before the assignments below make the two screens equal. Palette and foreground count
  // only when the new mode is graphics.
  bool differs = copy.mode != screen.mode || copy.cursor != screen.cursor ||
                 (screen.graphics() &&
                  (copy.palette != screen.palette || copy.foreground != screen.foreground));
  copy.mode = screen.mode;
  copy.palette = screen.palette;
  copy.foreground = screen.foreground;
  copy.cursor = screen.cursor;
  for (int row = 1; row <= Screen::kRows; ++row) {
    const ScreenChanges::Span span = changes.rows[static_cast<std::size_t>(row - 1)];
    if (span.empty()) continue;
    // Row 2, columns 3..5: from is 80 + 3 - 1 = 82 and count is 3; the pixels start at x 16, are
    // 24 wide and cover y 14..27.
    const auto from = static_cast<std::size_t>((row - 1) * Screen::kColumns + span.first - 1);
    const auto count = static_cast<std::size_t>(span.last - span.first + 1);
    auto cells = screen.cells.begin() + static_cast<std::ptrdiff_t>(from);
    auto kept = copy.cells.begin() + static_cast<std::ptrdiff_t>(from);
    differs = differs || !std::equal(cells, cells + static_cast<std::ptrdiff_t>(count), kept);
    std::copy_n(cells, count, kept);
    // The pixels of the named cells, line by line (they only count on the graphics screen).
    const int left = (span.first - 1) * Screen::kCellWidth;
    const int width = static_cast<int>(count) * Screen::kCellWidth;
    for (int y = (row - 1) * Screen::kCellHeight; y < row * Screen::kCellHeight; ++y) {
      auto line = screen.pixels.begin() + y * Screen::kWidth + left;
      auto keptLine = copy.pixels.begin() + y * Screen::kWidth + left;
      // Once a difference is known the comparison is skipped, but the copy must still run for
      // every named line.
      if (screen.graphics() && !differs) differs = !std::equal(line, line + width, keptLine);
      std::copy_n(line, width, keptLine);
    }
  }
  return differs;
}

}  // namespace kestrun::platform
