#pragma once

// The minimal writer of the display benchmark: the fewest bytes it can find that take a
// terminal from one screen to another using only what the terminal's entry declares. It is
// an exhaustive shortest-path search, independent of the program's encoder and wider than
// it: every colour setting of the frame's colours (not only the colours the next cell needs),
// every entry column, every run length for repeats and erases, every cursor form without
// limits on single steps, the row-to-row state kept in full (colours and cursor column), and a
// clear in each blank colour of the frame tried as well as none. What it leaves out: insert
// and delete of characters or lines, scrolling regions and erasing to the end of the screen
// (no screen of the program gains from them), and sequences outside the entry.

#include <vector>

#include "platform/terminal/terminal_encoder.h"

namespace kestrun::bench {

struct MinimalState {
  int row = 0;  // 0: not known
  int column = 0;
  bool pending = false;
  bool penKnown = false;
  platform::TermColor fg = 0, bg = 0;
  bool blink = false;
};

// The fewest bytes from `before` to `after` (80 x rows cells, ch 0 where not known) with the
// cursor then at (cursorRow, cursorColumn) when `cursorVisible`; `state` is where the cursor
// is and how the colours are set before, and after on return. The cursor's visibility and
// shape are not counted.
long minimalFrameBytes(const platform::TerminalCapabilities& caps, int rows, int columns,
                       const std::vector<platform::TermCell>& before,
                       const std::vector<platform::TermCell>& after, int cursorRow,
                       int cursorColumn, bool cursorVisible, MinimalState& state);

}  // namespace kestrun::bench
