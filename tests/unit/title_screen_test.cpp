#include "app/title_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/hand_over_timer.h"
#include "console_screen_dump.h"
#include "graphics_pixels.h"
#include "platform/memory/memory_platform.h"

namespace kestrun {
namespace {

using testing::attributesOfRow;
using testing::rowText;
using testing::screenDump;
using testing::textShows;
using Attrs = std::set<std::uint8_t>;

constexpr std::uint64_t kSecond = 1'000'000'000;
// The program starts in the middle of clock tick 1000.
const std::uint64_t kStart = tickStart(1000) + 12'345'678;
constexpr std::uint64_t kHandOverTick = 1000 + 273;

std::string padded(int leading, std::string_view text, std::size_t width = 80) {
  std::string row(static_cast<std::size_t>(leading), ' ');
  row += text;
  row.resize(width, ' ');
  return row;
}

struct TitleRig {
  platform::MemoryPlatform machine;
  Program program{machine};
  TitleRig() { machine.clockMemory.now = kStart; }
};

TEST(TitleScreen, FinishedScreenIsOneRowHigherWithItsBandsAndTexts) {
  TitleRig rig;
  rig.program.console.setColors(7, 1);  // whatever the text screen showed before
  rig.program.console.printText("left over", true);
  showTitleScreen(rig.program);
  const platform::Screen& s = rig.program.console.screen();
  ASSERT_TRUE(s.graphics());
  EXPECT_EQ(s.palette[0], 7);
  EXPECT_EQ(s.palette[1], 1);
  EXPECT_EQ(s.palette[8], 56);
  EXPECT_EQ(s.foreground, 1);

  // Every band row is blue on light grey from column 1 to 80; row 2's 81st character wrapped
  // and was covered, so the first band is 80 wide too.
  const struct {
    int row;
    std::string text;
    // clang-format off
  } bands[] = {
      {1, padded(13, "H. P.  D E S K J E T   E N V E L O P E   P R I N T E R")},
      {2, padded(29, "K E S T R U N   v 1.00")},
      {3, padded(9, "A  quick and easy method to print addresses on #10 envelopes")},
      {4, padded(19, "using an Hewlett Packard Deskjet Printer")},
      {7, padded(1, "Your Address here.")},
      {8, padded(80, "")}, {9, padded(80, "")}, {10, padded(80, "")}, {11, padded(80, "")},
      {16, padded(80, "")}, {17, padded(80, "")},
      {23, padded(69, "wait.......")},
  };
  // clang-format on
  for (const auto& band : bands) {
    SCOPED_TRACE(band.row);
    EXPECT_TRUE(textShows(s, band.row, 1, band.text, 1));
    const std::size_t end = band.text.find_last_not_of(' ');
    EXPECT_EQ(rowText(s, band.row), end == std::string::npos ? "" : band.text.substr(0, end + 1))
        << screenDump(s);
  }
  // The sample recipient: four lines 28 blanks in, painted across the whole row.
  for (int row = 12; row <= 15; ++row) {
    SCOPED_TRACE(row);
    const std::string text = rowText(s, row);
    ASSERT_GT(text.size(), 28u);
    EXPECT_EQ(text.find_first_not_of(' '), 28u);
    EXPECT_TRUE(textShows(s, row, 1, padded(0, text), 1));
  }
  // The scroll's empty row 24, and the dark grey fill where nothing was written.
  EXPECT_EQ(attributesOfRow(s, 24), Attrs{0});
  for (int row : {5, 6, 18, 19, 20, 21, 22, 25}) {
    EXPECT_EQ(attributesOfRow(s, row), Attrs{8}) << row;
  }
  EXPECT_EQ(testing::cursorOf(s), std::make_pair(24, 1));
}

TEST(TitleScreen, HandsOverOn273rdTickShownOnceAndReadsNoKey) {
  TitleRig rig;
  rig.machine.keys.type("4\r");
  int sleeps = 0;
  rig.machine.clockMemory.onSleep = [&](std::uint64_t) {
    ++sleeps;
    // The finished title is on the display before the wait begins, and stays.
    EXPECT_EQ(rig.machine.displayMemory.presents, 1);
    EXPECT_TRUE(rig.machine.displayMemory.last.graphics());
    EXPECT_EQ(rig.machine.displayMemory.last.palette[0], 7);
  };
  showTitleScreen(rig.program);
  const std::uint64_t now = rig.machine.clockMemory.now;
  EXPECT_EQ(tickAt(now), kHandOverTick);
  EXPECT_GE(now - kStart, 14'940'000'000u);
  EXPECT_LE(now - kStart, 14'990'000'000u);
  EXPECT_GT(sleeps, 0);
  EXPECT_EQ(rig.machine.displayMemory.presents, 1);
  EXPECT_EQ(rig.machine.keys.keysRead, 0u) << "the typed keys wait for the menu";
  EXPECT_EQ(rig.program.timer.state(), HandOverTimer::State::Held);
  EXPECT_FALSE(rig.program.timer.pending());
  EXPECT_EQ(rig.program.timer.countdown(), 273u);
}

// The whole run: the title, then the menu once the hand-over comes, and no title after it
// however long the menu is left waiting.
TEST(TitleScreen, RunShowsTheMenuAfterTheHandOverAndNeverTheTitleAgain) {
  platform::MemoryPlatform machine;
  machine.clockMemory.now = kStart;
  std::vector<std::uint64_t> menuTicks;
  int entries = 0;
  machine.keys.onEmpty = [&] {
    const platform::Screen& shown = machine.displayMemory.last;
    EXPECT_FALSE(shown.graphics());
    EXPECT_EQ(rowText(shown, 2), std::string(19, ' ') + "K E S T R U N   v 1.00");
    menuTicks.push_back(tickAt(machine.clockMemory.now));
    if (++entries == 1) {
      machine.clockMemory.now += 60 * kSecond;  // several intervals more in the menu
      machine.keys.type("7\r");
    } else {
      machine.keys.type("6\r");
    }
  };
  EXPECT_EQ(run(machine), 0);
  ASSERT_EQ(menuTicks.size(), 2u);
  EXPECT_EQ(menuTicks[0], kHandOverTick);
  EXPECT_EQ(machine.displayMemory.presents, 4) << "title, menu, menu again, the end";
  EXPECT_EQ(machine.console.output, "");
  EXPECT_EQ(machine.shutdowns, 1);
}

TEST(TitleScreen, FourAndEnterTypedDuringTheTitleOpenThePreviewOnceTheMenuIsDrawn) {
  platform::MemoryPlatform machine;
  machine.clockMemory.now = kStart;
  machine.keys.type("4\r");
  std::vector<platform::ScreenMode> modesAtRead;
  machine.keys.onRead = [&](std::size_t) {
    modesAtRead.push_back(machine.displayMemory.last.mode);
    EXPECT_EQ(tickAt(machine.clockMemory.now), kHandOverTick);
  };
  bool previewShown = false;
  machine.keys.onEmpty = [&] {
    if (previewShown) return machine.keys.type("6\r");
    const platform::Screen& shown = machine.displayMemory.last;
    previewShown = shown.graphics() && shown.pixel(555, 35) == 1 && shown.pixel(10, 200) == 8 &&
                   rowText(shown, 20) == " HIT ENTER TO CONTINUE :";
    EXPECT_TRUE(previewShown) << screenDump(shown);
    EXPECT_EQ(tickAt(machine.clockMemory.now), kHandOverTick) << "no time passed";
    machine.keys.type("\r");
  };
  EXPECT_EQ(run(machine), 0);
  EXPECT_TRUE(previewShown);
  // "4" and Enter were read on the menu's text screen, straight after the hand-over.
  ASSERT_GE(modesAtRead.size(), 2u);
  EXPECT_EQ(modesAtRead[0], platform::ScreenMode::Text);
  EXPECT_EQ(modesAtRead[1], platform::ScreenMode::Text);
}

TEST(TitleScreen, CtrlCTypedDuringTheTitleBreaksAtTheMenusEntry) {
  platform::MemoryPlatform machine;
  machine.clockMemory.now = kStart;
  machine.keys.press(platform::Key::character(3));
  machine.keys.type("1\r");
  EXPECT_EQ(run(machine), 0);
  EXPECT_EQ(machine.console.output, "*Break*\r\nHit any key to return to system\r\n");
  const platform::Screen& shown = machine.displayMemory.last;
  EXPECT_FALSE(shown.graphics());
  EXPECT_EQ(rowText(shown, 22), std::string(19, ' ') + "ENTER CHOICE (1-6): *Break*");
  EXPECT_EQ(machine.keys.discarded, 2u) << "what followed the break is dropped";
  EXPECT_GE(tickAt(machine.clockMemory.now), kHandOverTick);
}

}  // namespace
}  // namespace kestrun
