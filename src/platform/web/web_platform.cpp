/*
 * Passes console text to the page by pointer and byte length, and tells the page once that the
 * program has ended, however often shutdown is called.
 */
#include "platform/web/web_platform.h"

#include <emscripten.h>

#include <string>

EM_JS(void, kestrun_page_ended, (), { Module.page.ended(); });
EM_JS(void, kestrun_page_console, (const char* text, int size), {
  Module.page.consoleText(UTF8ToString(text, size));
});

namespace kestrun::platform {

void WebPlatform::PageConsole::write(std::string_view text) {
  kestrun_page_console(text.data(), static_cast<int>(text.size()));
}

void WebPlatform::shutdown() {
  if (ended_) return;
  ended_ = true;
  kestrun_page_ended();
}

}  // namespace kestrun::platform
