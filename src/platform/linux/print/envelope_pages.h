#pragma once

// The run's envelopes as a PCL printer lays them out: every byte that the printer channel
// sends goes through one renderer that lives as long as the target, so that a job starts where
// the last one left the paper; each job's pages come out as PDF or as raster pictures.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "envelope/pcl_renderer.h"
#include "platform/linux/print/page_surfaces.h"

namespace kestrun::platform {

class EnvelopePages {
 public:
  // Finds the fonts at once with `findFonts`; `problem` says what is missing when it cannot
  // (nothing can be rendered then, and usable() is false).
  explicit EnvelopePages(const std::function<std::unique_ptr<EnvelopeFonts>()>& findFonts);
  ~EnvelopePages();
  EnvelopePages(const EnvelopePages&) = delete;
  EnvelopePages& operator=(const EnvelopePages&) = delete;

  bool usable() const { return fonts_ != nullptr; }
  const std::string& problem() const { return problem_; }

  void feed(std::span<const std::uint8_t> bytes);
  // Ends the job; its pages are jobPages() from now on (none for a job that marked nothing),
  // and they are added to the run's.
  void finishJob();
  const std::vector<PrintedPage>& jobPages() const { return job_; }
  const std::vector<PrintedPage>& runPages() const { return run_; }
  // Forgets the run's pages kept so far (the job's stay).
  void forgetRun() { run_.clear(); }

  // PDFs of the job's pages and of the run's; empty when cairo fails.
  std::string pdf(std::span<const PrintedPage> pages) const;
  GreyImage raster(const PrintedPage& page, int dpiX, int dpiY) const;

 private:
  std::unique_ptr<EnvelopeFonts> fonts_;
  std::string problem_;
  std::unique_ptr<PclRenderer> renderer_;
  std::vector<PrintedPage> job_;
  std::vector<PrintedPage> run_;
};

}  // namespace kestrun::platform
