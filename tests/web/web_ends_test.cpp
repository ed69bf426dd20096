// The ends of the program in the browser: Ctrl-Break from the keyboard and from the page's
// own control, and an error report, each on the screen as the native program shows it, then
// "Hit any key", the page's word that the program has ended, and a new start.

#include <gtest/gtest.h>

#include <string>

#include "site_session.h"

namespace kestrun::testing {
namespace {

// The native program's picture of the screen it waits on after `keys`.
Picture nativeScreen(const std::map<std::string, std::string>& books, const std::string& keys) {
  WindowOptions options;
  options.files = books;
  WindowProgram program(options);
  EXPECT_FALSE(program.window().empty()) << program.errors();
  EXPECT_TRUE(program.picture(2)) << "no menu";  // the menu, after the title
  return nativePicture(program, keys);
}

const std::map<std::string, std::string> kEmptyBooks = {{"MAILADD.DAT", ""}, {"RETADD.DAT", ""}};

// After the end's key: the page says so and starts the program again on request.
void expectEndedAndStartAgain(SiteSession& site) {
  HeadlessBrowser& browser = site.browser();
  EXPECT_TRUE(browser.evaluate("document.querySelector('#ended').hidden") == true);
  browser.type("x");
  ASSERT_TRUE(browser.waitFor("!document.querySelector('#ended').hidden"));
  browser.evaluate("document.querySelector('#start-again').click()");
  ASSERT_TRUE(
      browser.waitFor(std::string(kProgramDrawn) + " && document.querySelector('#ended').hidden"));
}

TEST(WebEnds, CtrlBreakFromTheKeyboardAndFromThePagesControl) {
  const Picture broken = nativeScreen(kEmptyBooks, "1 2 ctrl+Pause");
  ASSERT_EQ(broken.width, 720);
  for (const bool control : {false, true}) {
    SCOPED_TRACE(control ? "the page's control" : "Ctrl+Pause");
    SiteSession site;
    site.open();
    HeadlessBrowser& browser = site.browser();
    browser.type("12");
    if (control) {
      // Once the menu has the two digits: a click comes at once, not after the type-ahead.
      ASSERT_EQ(site.waitForPicture(nativeScreen(kEmptyBooks, "1 2"), 3, 4), "");
      browser.evaluate("document.querySelector('#break').click()");
    } else {
      browser.key("Pause", "Pause", 19, "", 2);
    }
    EXPECT_EQ(site.waitForPicture(broken, 3, 4), "");
    expectEndedAndStartAgain(site);
  }
}

// A blank line after the last address: choice 1 ends with the report of the load.
TEST(WebEnds, AnErrorReportStandsOnTheScreen) {
  const std::map<std::string, std::string> books = {
      {"MAILADD.DAT", ""}, {"RETADD.DAT", "\"A\",\"B\",\"C\",\"D\",\"E\"\r\n\r\n"}};
  const Picture report = nativeScreen(books, "1 Return");
  SiteSession site;
  site.open();
  site.openBooks(books);
  site.browser().type("1\r");
  EXPECT_EQ(site.waitForPicture(report, 3, 4), "");
  expectEndedAndStartAgain(site);
}

}  // namespace
}  // namespace kestrun::testing
