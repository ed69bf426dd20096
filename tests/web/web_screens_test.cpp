// The program in a web page: its screens on the canvas, pixel for pixel against the native
// program's own pictures of the same keys (in its window's 720x400 text form).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "site_session.h"

namespace kestrun::testing {
namespace {

const char* const kReturnBook =
    "\"Tomasz Wierzbicki\",\"14 Kiln Road\",\"Port Alder\",\"BC\",\"V0R 2K1\"\r\n";
const char* const kMailingBook =
    "\"Odile Marchetti\",\"903 Linden Row\",\"Saint-Yves\",\"QC\",\"G0L 4T9\"\r\n"
    "\"Bram Okonkwo\",\"2 Ferry Terrace\",\"Grand Lisle\",\"NB\",\"E3Z 1X5\"\r\n";

// Each screen of a run, the same keys typed in both: the title, the menu, the choosing
// screen, the add form and the preview. The text screens show at 3 x 4 in a canvas of
// 2160x1600 device pixels, the graphics screens at 3 x 4 in one of 1920x1400.
TEST(WebScreens, EveryScreenMatchesTheNativePicturesOfTheSameKeys) {
  WindowOptions native;
  native.files = {{"RETADD.DAT", kReturnBook}, {"MAILADD.DAT", kMailingBook}};
  WindowProgram program(native);
  ASSERT_FALSE(program.window().empty()) << program.errors();
  // The title, then the menu once it has handed over.
  const Picture title = program.picture(1).value_or(Picture{});
  const Picture menu = program.picture(2).value_or(Picture{});
  const Picture choose = nativePicture(program, "1 Return");
  const Picture menuAgain = nativePicture(program, "1 Return 2 Return");
  const Picture form = nativePicture(program, "2 Return");
  const Picture formTyped = nativePicture(program, "A period Return");
  const Picture menuAfterAdd = nativePicture(program, "Return Return Return Return");
  const Picture preview = nativePicture(program, "4 Return");
  ASSERT_EQ(title.width, 640);
  ASSERT_EQ(menu.width, 720);
  ASSERT_EQ(preview.width, 640);
  EXPECT_EQ(menuAgain.rgb, menu.rgb);
  EXPECT_EQ(menuAfterAdd.rgb, menu.rgb);

  // The title stays 15 s: the real clock leaves the time to look at it.
  SiteSession site({.clockFactor = 1, .canvasWidth = 1920, .canvasHeight = 1400});
  site.open();
  EXPECT_EQ(site.waitForPicture(title, 3, 4), "") << site.browser().consoleMessages();
  site.openBooks({{"MAILADD.DAT", kMailingBook}, {"RETADD.DAT", kReturnBook}});

  HeadlessBrowser& browser = site.browser();
  site.canvasSize(2160, 1600);
  EXPECT_EQ(site.waitForPicture(menu, 3, 4), "");
  browser.type("1\r");
  EXPECT_EQ(site.waitForPicture(choose, 3, 4), "");
  browser.type("1\r2\r");
  EXPECT_EQ(site.waitForPicture(menu, 3, 4), "");
  browser.type("2\r");
  EXPECT_EQ(site.waitForPicture(form, 3, 4), "");
  browser.type("A.\r");
  EXPECT_EQ(site.waitForPicture(formTyped, 3, 4), "");
  browser.type("\r\r\r\r");
  EXPECT_EQ(site.waitForPicture(menu, 3, 4), "");
  site.canvasSize(1920, 1400);
  browser.type("4\r");
  EXPECT_EQ(site.waitForPicture(preview, 3, 4), "");
}

}  // namespace
}  // namespace kestrun::testing
