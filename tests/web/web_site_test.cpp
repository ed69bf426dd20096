// The site as an app: kept by its service worker for use offline, and installable.

#include <gtest/gtest.h>

#include <string>

#include "site_session.h"

namespace kestrun::testing {
namespace {

TEST(WebSite, WorksOfflineOnceLoadedAndCanBeInstalled) {
  SiteSession site;
  site.open();
  HeadlessBrowser& browser = site.browser();
  ASSERT_TRUE(browser.waitFor("navigator.serviceWorker.controller !== null"))
      << browser.consoleMessages();
  const Json installability = browser.call("Page.getInstallabilityErrors");
  EXPECT_EQ(installability["installabilityErrors"], Json::array()) << installability.dump();

  site.stopServer();
  browser.reload();
  ASSERT_TRUE(browser.waitFor(kProgramDrawn)) << browser.consoleMessages();
  // The printed page's fonts come from the cache too.
  EXPECT_EQ(browser.evaluate("document.fonts.load('12pt \"KESTRUN Serif\"')"
                             ".then(faces => faces.length)"),
            1);
  EXPECT_EQ(browser.evaluate("document.fonts.load('12pt \"KESTRUN Fixed\"')"
                             ".then(faces => faces.length)"),
            1);
}

}  // namespace
}  // namespace kestrun::testing
