/*
 * Holds the printer's bytes back until a page is wanted, then lays them out. Until ready() has
 * succeeded, feed() and finishJob() only fill and shift three buffers; ready() replays these in
 * order into a new renderer, which takes later bytes directly. pdf(), raster() and ink() need the
 * fonts that ready() found and give an empty result before that.
 */
#include "platform/printers/pages/envelope_pages.h"

namespace kestrun::platform {

EnvelopePages::EnvelopePages(FontFinder findFonts, bool keepRun, PrinterNotes& notes)
    : findFonts_(std::move(findFonts)), keepRun_(keepRun), notes_(notes) {}

EnvelopePages::~EnvelopePages() = default;

ErrorCode EnvelopePages::ready() {
  if (renderer_) return ErrorCode::None;
  // One failed search settles it: later calls neither search again nor add the note twice.
  if (noFonts_) return ErrorCode::DeviceUnavailable;
  try {
    fonts_ = findFonts_();
  } catch (const EnvelopeFontsError& error) {
    noFonts_ = true;
    notes_.add(error.what());
    return ErrorCode::DeviceUnavailable;
  }
  renderer_ = std::make_unique<PclRenderer>();
  // The job before the last finished one only for where it leaves the paper: its pages were
  // not asked for.
  renderer_->feed(earlier_);
  renderer_->endJob();
  (void)renderer_->takePages();
  // Without a finished job there is nothing to end here, and the bytes so far belong to the
  // current job.
  if (lastPending_) {
    renderer_->feed(last_);
    takeJobPages();
  }
  renderer_->feed(current_);
  earlier_.clear();
  last_.clear();
  current_.clear();
  lastPending_ = false;
  return ErrorCode::None;
}

void EnvelopePages::feed(std::span<const std::uint8_t> bytes) {
  if (renderer_) {
    renderer_->feed(bytes);
  } else {
    current_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
}

void EnvelopePages::finishJob() {
  job_.clear();
  if (renderer_) {
    takeJobPages();
    return;
  }
  // After jobs A, B and C, earlier_ holds B, last_ holds C, and A is gone. The clear below is
  // needed because a moved-from string may still hold text.
  earlier_ = std::move(last_);
  last_ = std::move(current_);
  current_.clear();
  lastPending_ = true;
}

void EnvelopePages::takeJobPages() {
  renderer_->endJob();
  job_ = renderer_->takePages();
  // Copied, not moved, since jobPages() still hands out job_.
  if (keepRun_) run_.insert(run_.end(), job_.begin(), job_.end());
}

std::string EnvelopePages::pdf(std::span<const Sheet> sheets) const {
  if (!fonts_ || sheets.empty()) return {};
  try {
    return sheetsPdf(sheets, *fonts_);
  } catch (const SurfaceError&) {
    return {};
  }
}

GreyImage EnvelopePages::raster(const Sheet& sheet, int dpiX, int dpiY) const {
  if (!fonts_) return {};
  try {
    return rasterSheet(sheet, dpiX, dpiY, *fonts_);
  } catch (const SurfaceError&) {
    return {};
  }
}

std::optional<InkBox> EnvelopePages::ink(const PrintedPage& page) const {
  if (!fonts_) return std::nullopt;
  try {
    return inkBounds(page, *fonts_);
  } catch (const SurfaceError&) {
    return std::nullopt;
  }
}

}  // namespace kestrun::platform
