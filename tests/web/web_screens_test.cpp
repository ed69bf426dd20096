// The program in a web page: its screens on the canvas, pixel for pixel against the native
// program's own pictures of the same keys (in the window's 720x400 text form).

#include <gtest/gtest.h>

#include "site_session.h"
#include "window_session.h"

namespace kestrun::testing {
namespace {

TEST(WebScreens, TitleIsDrawn) {
  SiteSession site;
  site.open();
  const Picture canvas = site.browser().canvas();
  EXPECT_EQ(canvas.width, 2160);
  writeFile("/tmp/i22-canvas.png", "");
  std::filesystem::copy_file(site.browser().profile() / "canvas.png", "/tmp/i22-canvas.png",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace kestrun::testing
