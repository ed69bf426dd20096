#include "platform/linux/print/envelope_pages.h"

namespace kestrun::platform {

EnvelopePages::EnvelopePages(const std::function<std::unique_ptr<EnvelopeFonts>()>& findFonts) {
  try {
    fonts_ = findFonts();
  } catch (const EnvelopeFontsError& error) {
    problem_ = error.what();
    return;
  }
  renderer_ = std::make_unique<PclRenderer>(*fonts_);
}

EnvelopePages::~EnvelopePages() = default;

void EnvelopePages::feed(std::span<const std::uint8_t> bytes) {
  if (renderer_) renderer_->feed(bytes);
}

void EnvelopePages::finishJob() {
  job_.clear();
  if (!renderer_) return;
  renderer_->endJob();
  job_ = renderer_->takePages();
  run_.insert(run_.end(), job_.begin(), job_.end());
}

std::string EnvelopePages::pdf(std::span<const PrintedPage> pages) const {
  if (!fonts_ || pages.empty()) return {};
  try {
    return pdfDocument(pages, *fonts_);
  } catch (const SurfaceError&) {
    return {};
  }
}

GreyImage EnvelopePages::raster(const PrintedPage& page, int dpiX, int dpiY) const {
  if (!fonts_) return {};
  try {
    return rasterPage(page, dpiX, dpiY, *fonts_);
  } catch (const SurfaceError&) {
    return {};
  }
}

}  // namespace kestrun::platform
