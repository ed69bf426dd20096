#include "platform/web/web_settings.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/settings.h"

namespace {

// The problem of the last value that did not read, for the page to copy.
std::string lastProblem;

}  // namespace

// Whether `value` reads as the setting `name`: null when it does, else what is wrong with it
// (valid until the next call).
extern "C" EMSCRIPTEN_KEEPALIVE const char* kestrun_read_setting(const char* name,
                                                                 const char* value) {
  kestrun::platform::Settings settings;
  const std::optional<std::string> problem = kestrun::platform::storeSetting(name, value, settings);
  if (!problem) return nullptr;
  lastProblem = *problem;
  return lastProblem.c_str();
}

// The page's side (site/page.js).
EM_JS(void, kestrun_page_offer_settings, (), {
  Module.page.settingsReady((name, value) => {
    const text = [name, value].map((part) => allocateUTF8(part));
    try {
      const problem = _kestrun_read_setting(text[0], text[1]);
      return problem === 0 ? null : UTF8ToString(problem);
    } finally {
      text.forEach((at) => _free(at));
    }
  });
});
// The kept settings, as name and value after name and value, each ended by a unit separator
// (freed by the caller).
EM_JS(char*, kestrun_page_kept_settings, (), {
  return allocateUTF8(Module.page.keptSettings());
});
EM_JS(void, kestrun_page_setting_ignored, (const char* problem), {
  console.warn("The kept setting is ignored: " + UTF8ToString(problem));
});

namespace kestrun::platform {

void offerSettingsToPage() { kestrun_page_offer_settings(); }

PagePlacement pagePlacement() {
  char* kept = kestrun_page_kept_settings();
  std::string_view text(kept);
  Settings settings;
  for (;;) {
    const std::size_t nameEnd = text.find('\x1f');
    if (nameEnd == std::string_view::npos) break;
    const std::size_t valueEnd = text.find('\x1f', nameEnd + 1);
    if (valueEnd == std::string_view::npos) break;
    const std::string_view name = text.substr(0, nameEnd);
    const std::string_view value = text.substr(nameEnd + 1, valueEnd - nameEnd - 1);
    if (const std::optional<std::string> problem = storeSetting(name, value, settings)) {
      kestrun_page_setting_ignored(problem->c_str());
    }
    text.remove_prefix(valueEnd + 1);
  }
  std::free(kept);
  return {settings.turn, settings.shiftRight, settings.shiftDown};
}

}  // namespace kestrun::platform
