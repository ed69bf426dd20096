// The program in a web page: the page (site/page.js) has opened the books' storage and
// starts it; it runs on the browser platform until it ends.

#include "app/program.h"
#include "platform/web/web_platform.h"

int main() {
  static kestrun::platform::WebPlatform platform;
  return kestrun::run(platform);
}
