#pragma once

// The run's envelopes as a PCL printer lays them out: every byte that the printer channel
// sends goes through one renderer that lives as long as the target, so that a job starts where
// the last one left the paper; each job's pages come out as PDF or as raster pictures.
//
// The fonts are found, and the renderer started, only when a page is first needed: a target
// that sends the raw stream never needs them. Until then the bytes of the current job and of
// the two jobs before it are kept: each job ends with a printer reset and a line end, so the
// job before the one rendered tells where the paper stands at its start.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "envelope/pcl_renderer.h"
#include "platform/printers/pages/page_surfaces.h"
#include "platform/printers/printer_target.h"

namespace kestrun::platform {

// Finds the printed page's fonts, or throws EnvelopeFontsError saying what to install.
using FontFinder = std::function<std::unique_ptr<EnvelopeFonts>()>;

class EnvelopePages {
 public:
  // `keepRun`: the pages of every job are kept too, for a target that prints the whole run.
  // Fonts that cannot be found are noted in `notes`, which must outlive the pages.
  EnvelopePages(FontFinder findFonts, bool keepRun, PrinterNotes& notes);
  ~EnvelopePages();
  EnvelopePages(const EnvelopePages&) = delete;
  EnvelopePages& operator=(const EnvelopePages&) = delete;

  // Finds the fonts (the first time) and lays out every byte so far: None when pages can be
  // had; DeviceUnavailable when the fonts cannot be found, with a note saying what to install.
  ErrorCode ready();

  void feed(std::span<const std::uint8_t> bytes);
  // Ends the job: its pages are jobPages() from now on (once ready; none for a job that
  // marked nothing), and they are added to the run's when those are kept.
  void finishJob();
  const std::vector<PrintedPage>& jobPages() const { return job_; }
  const std::vector<PrintedPage>& runPages() const { return run_; }

  // The PDF and the raster of sheets (pages placed on a printer's sheet, or the test
  // envelope), once ready; empty when cairo fails.
  std::string pdf(std::span<const Sheet> sheets) const;
  GreyImage raster(const Sheet& sheet, int dpiX, int dpiY) const;
  // Where a page's marks are (once ready); none for a page without a mark, or when cairo
  // cannot say.
  std::optional<InkBox> ink(const PrintedPage& page) const;

 private:
  void takeJobPages();

  FontFinder findFonts_;
  bool keepRun_;
  PrinterNotes& notes_;
  std::unique_ptr<EnvelopeFonts> fonts_;
  bool noFonts_ = false;  // looked for once, and not found
  std::unique_ptr<PclRenderer> renderer_;
  std::vector<PrintedPage> job_;
  std::vector<PrintedPage> run_;
  // Before the renderer starts: the bytes of the job before the last finished one, of the
  // last finished one (`lastPending_` once there is one), and of the current one.
  std::string earlier_;
  std::string last_;
  std::string current_;
  bool lastPending_ = false;
};

}  // namespace kestrun::platform
