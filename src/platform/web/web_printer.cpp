#include "platform/web/web_printer.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/web/print_page.h"

// The page's side (site/page.js).
EM_JS(void, kestrun_page_printer_bytes, (const unsigned char* bytes, int size),
      { Module.page.printerBytes(HEAPU8.slice(bytes, bytes + size)); });
// Shows the print dialog for the pages and waits until it has closed.
EM_ASYNC_JS(void, kestrun_page_print, (const char* markup),
            { await Module.page.print(UTF8ToString(markup)); });

namespace kestrun::platform {

ErrorCode WebPrinterPort::write(std::span<const std::uint8_t> bytes) {
  kestrun_page_printer_bytes(bytes.data(), static_cast<int>(bytes.size()));
  renderer_.feed(bytes);
  return ErrorCode::None;
}

ErrorCode WebPrinterPort::endJob() {
  renderer_.endJob();
  const std::vector<PrintedPage> pages = renderer_.takePages();
  if (!pages.empty()) kestrun_page_print(printMarkup(pages).c_str());
  return ErrorCode::None;
}

}  // namespace kestrun::platform
