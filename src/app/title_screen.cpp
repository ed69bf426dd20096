#include "app/title_screen.h"

#include <array>
#include <string>
#include <string_view>

#include "app/hand_over_timer.h"
#include "console/fill_box.h"

namespace kestrun {

namespace {

constexpr int kHandOverSeconds = 15;

// One band of the title: a row written from column 1, its text between blanks. Every cell
// written, blanks included, paints a light grey band over the dark grey fill.
struct TitleRow {
  int row;
  int leading;
  std::string_view text;
  int width;  // leading blanks, text and trailing blanks together
};

// The sample recipient stands 28 blanks in, as on an envelope.
constexpr int kSampleIndent = 28;

constexpr std::array<TitleRow, 16> kTitleRows{{
    // 81 characters: the last blank wraps to row 3 and is covered by row 3's own text.
    {2, 13, "H. P.  D E S K J E T   E N V E L O P E   P R I N T E R", 81},
    {3, 29, "K E S T R U N   v 1.00", 80},
    {4, 9, "A  quick and easy method to print addresses on #10 envelopes", 80},
    {5, 19, "using an Hewlett Packard Deskjet Printer", 80},
    {8, 1, "Your Address here.", 80},
    {9, 80, "", 80},
    {10, 80, "", 80},
    {11, 80, "", 80},
    {12, 80, "", 80},
    {13, kSampleIndent, "Ms. Ilse Marwood", 80},
    {14, kSampleIndent, "27 Quarry Lane, Apt. 4", 80},
    {15, kSampleIndent, "Fenwick Harbour NS", 80},
    {16, kSampleIndent, "B0W 3K8", 80},
    {17, 80, "", 80},
    {18, 80, "", 80},
    // On the bottom row of the text window: its line end scrolls the whole title up a row.
    {24, 69, "wait.......", 80},
}};

constexpr bool textsFit() {
  for (const TitleRow& band : kTitleRows) {
    if (band.leading + static_cast<int>(band.text.size()) > band.width) return false;
  }
  return true;
}
static_assert(textsFit());

std::string bandText(const TitleRow& band) {
  std::string text(static_cast<std::size_t>(band.leading), ' ');
  text += band.text;
  text.resize(static_cast<std::size_t>(band.width), ' ');
  return text;
}

}  // namespace

void showTitleScreen(Program& program) {
  Console& console = program.console;
  console.clear();
  console.setMode(platform::ScreenMode::Graphics);
  console.setColors(1, 7);              // blue text on light grey bands
  fillBox(console, 0, 0, 640, 350, 8);  // past the corner: clipped to the whole screen
  for (const TitleRow& band : kTitleRows) {
    console.moveCursor(band.row, 1);
    console.printText(bandText(band), true);
  }

  HandOverTimer& timer = program.timer;
  platform::Clock& clock = program.platform.clock();
  timer.turnOn();
  timer.setInterval(kHandOverSeconds);
  // The countdown starts with the interval: ticks are counted from the one in progress now.
  const std::uint64_t setAt = tickAt(clock.nowNanoseconds());
  console.present();
  waitForHandOver(clock, timer, setAt);
}

}  // namespace kestrun
