#pragma once

// The run's envelopes as a PCL printer lays them out: every byte the printer channel sends
// goes through one renderer that lives as long as the target, so that a job starts where the
// last one left the paper, and the pages come out as PDF or as raster pictures.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kestrun::platform {

struct RasterPicture {
  int width = 0;   // pixels
  int height = 0;  // pixels
  int dpiX = 0;
  int dpiY = 0;
  std::vector<std::uint8_t> grey;  // 8-bit, 0 black to 255 white, row by row
};

class EnvelopePages {
 public:
  EnvelopePages();
  ~EnvelopePages();
  EnvelopePages(const EnvelopePages&) = delete;
  EnvelopePages& operator=(const EnvelopePages&) = delete;

  // False when the fonts cannot be found: nothing can be rendered.
  bool usable() const;
  void feed(std::span<const std::uint8_t> bytes);
  // Ends the job: the pages it completed, the partial last one included. Returns how many.
  std::size_t finishJob();
  // The pages of the last finished job, and of the whole run so far.
  std::size_t jobPages() const;
  std::size_t runPages() const;
  // A PDF of the last job's pages, or of every page of the run.
  std::string jobPdf() const;
  std::string runPdf() const;
  // One page of the last job as a grey picture at the given resolution.
  RasterPicture jobRaster(std::size_t page, int dpiX, int dpiY) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrun::platform
