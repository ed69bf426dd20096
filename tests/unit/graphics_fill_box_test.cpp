#include "console/fill_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "support/fatal_error.h"

namespace kestrun {
namespace {

class FillBox : public ::testing::Test {
 protected:
  FillBox() : console(platform.display(), platform.keyboard()) {
    console.setMode(platform::ScreenMode::Graphics);
  }

  std::uint8_t at(int x, int y) { return console.screen().pixel(x, y); }
  long countOf(std::uint8_t attribute) {
    const auto& p = console.screen().pixels;
    return std::count(p.begin(), p.end(), attribute);
  }

  platform::MemoryPlatform platform;
  Console console;
};

TEST_F(FillBox, TitleBoxPastTheCornerCoversTheWholeScreen) {
  fillBox(console, 0, 0, 640, 350, 8);
  EXPECT_EQ(countOf(8), 640L * 350);
}

TEST_F(FillBox, ExtremeCoordinatesAreClippedToo) {
  fillBox(console, -32768, 32767, 32767, -32768, 3);
  EXPECT_EQ(countOf(3), 640L * 350);
}

TEST_F(FillBox, CornersInAnyOrderGiveTheSameInclusiveBox) {
  const int corners[][4] = {
      {520, 10, 590, 60}, {590, 10, 520, 60}, {520, 60, 590, 10}, {590, 60, 520, 10}};
  for (const auto& c : corners) {
    console.clear();
    fillBox(console, c[0], c[1], c[2], c[3], 1);
    SCOPED_TRACE(::testing::Message() << c[0] << "," << c[1] << " " << c[2] << "," << c[3]);
    EXPECT_EQ(countOf(1), 71L * 51);
    EXPECT_EQ(at(520, 10), 1);
    EXPECT_EQ(at(590, 60), 1);
    EXPECT_EQ(at(519, 10), 0);
    EXPECT_EQ(at(591, 60), 0);
    EXPECT_EQ(at(520, 9), 0);
    EXPECT_EQ(at(590, 61), 0);
  }
}

TEST_F(FillBox, EnvelopeThenStampEachReplaceWhatIsUnder) {
  fillBox(console, 0, 0, 600, 250, 8);
  EXPECT_EQ(at(600, 250), 8);
  EXPECT_EQ(at(601, 250), 0);
  EXPECT_EQ(at(600, 251), 0);
  EXPECT_EQ(at(0, 251), 0);
  EXPECT_EQ(countOf(8), 601L * 251);

  fillBox(console, 590, 10, 520, 60, 1);
  EXPECT_EQ(countOf(1), 71L * 51);
  EXPECT_EQ(countOf(8), 601L * 251 - 71L * 51);
  EXPECT_EQ(at(555, 35), 1);
  EXPECT_EQ(at(519, 35), 8);
  EXPECT_EQ(at(591, 35), 8);
}

TEST_F(FillBox, PointsAndStrips) {
  fillBox(console, 5, 7, 5, 7, 4);
  EXPECT_EQ(countOf(4), 1);
  EXPECT_EQ(at(5, 7), 4);

  fillBox(console, 100, 200, 100, 20, 6);  // equal x: a one-pixel-wide column
  EXPECT_EQ(countOf(6), 181);
  EXPECT_EQ(at(100, 20), 6);
  EXPECT_EQ(at(100, 200), 6);
  EXPECT_EQ(at(101, 100), 0);
}

TEST_F(FillBox, BoxesWhollyOffTheScreenDrawNothing) {
  const int boxes[][4] = {{700, 0, 800, 10}, {0, 400, 10, 500},  {-20, 5, -10, 40},
                          {5, -30, 40, -1},  {640, 0, 700, 349}, {0, 350, 639, 360}};
  for (const auto& b : boxes) {
    fillBox(console, b[0], b[1], b[2], b[3], 9);
    EXPECT_EQ(countOf(9), 0) << b[0] << "," << b[1] << " " << b[2] << "," << b[3];
  }
}

TEST_F(FillBox, PartlyOffTheScreenIsClampedAtEachEdge) {
  fillBox(console, -20, -5, 3, 2, 2);  // top left
  EXPECT_EQ(countOf(2), 4L * 3);
  fillBox(console, 636, 347, 900, 900, 5);  // bottom right
  EXPECT_EQ(countOf(5), 4L * 3);
  EXPECT_EQ(at(639, 349), 5);
}

TEST_F(FillBox, AttributesAboveFifteenAreDrawnAsFifteen) {
  for (int attribute : {15, 16, 255, 1000}) {
    console.clear();
    fillBox(console, 0, 0, 1, 1, attribute);
    EXPECT_EQ(countOf(15), 4) << attribute;
  }
}

TEST_F(FillBox, TextScreenAndNegativeAttributeAreIllegalFunctionCalls) {
  const auto illegal = [&](int attribute) {
    return testing::errorCodeOf([&] { fillBox(console, 0, 0, 10, 10, attribute); }) ==
           ErrorCode::IllegalFunctionCall;
  };
  console.setMode(platform::ScreenMode::Text);
  EXPECT_TRUE(illegal(8));
  console.setMode(platform::ScreenMode::Graphics);
  EXPECT_TRUE(illegal(-1));
  EXPECT_EQ(countOf(0), 640L * 350);
}

}  // namespace
}  // namespace kestrun
