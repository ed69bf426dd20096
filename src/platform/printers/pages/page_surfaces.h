#pragma once

// Printed envelope pages turned into what modern printers take: a PDF document and an 8-bit
// grey raster, drawn with cairo in the fonts that fontconfig finds.
//
// Names (namespace kestrun::platform), built as the static library kestrun_page_surfaces
// (cairo, fontconfig, freetype):
//   EnvelopeFonts      the two fonts of the envelope, found once; it is the PclFontMetrics
//                      that the renderer lays out with. EnvelopeFonts::find() throws
//                      EnvelopeFontsError (a std::runtime_error) with a message that names
//                      the package to install when a font is missing.
//   pdfDocument(pages, fonts)           the bytes of a PDF: one 684 x 297 pt page per
//                                       PrintedPage, real text in embedded font subsets
//   rasterPage(page, dpiX, dpiY, fonts) a GreyImage of one page, white 255, for PWG raster
//                                       sgray_8
//   Sheet, sheetsPdf(sheets, fonts), rasterSheet(sheet, dpiX, dpiY, fonts)
//                      the same of pages placed on a printer's sheet (turned and moved), and
//                      of the test envelope
//   inkBounds(page, fonts)              where a page's marks are
//   SurfaceError       (a std::runtime_error) no page can be made: no pages given, a
//                      resolution out of range, or cairo could not draw or write it
//
// Every byte is drawn at the x that the renderer gave it (glyphPositions), so the pages
// match the renderer's layout exactly.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "envelope/pcl_renderer.h"
#include "platform/printers/pages/page_placement.h"
#include "platform/printers/test_envelope.h"

namespace kestrun::platform {

class EnvelopeFontsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SurfaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fixed-pitch font: a sans monospaced face drawn 12 pt high and squeezed across so that
// its cells are 1/12 in wide, each byte advancing exactly 25/300 in. The proportional font: a
// Times-metric serif at 12 pt; the blank advances 15/300 in, every other byte its advance in
// the font rounded to 1/300 in.
class EnvelopeFonts : public PclFontMetrics {
 public:
  struct Face;  // a font file and what is derived from it

  // Finds both fonts with the system's fontconfig setup.
  static std::unique_ptr<EnvelopeFonts> find();
  // Finds both fonts among the fonts of these directories only (for tests of the choice).
  static std::unique_ptr<EnvelopeFonts> findIn(const std::vector<std::string>& directories);

  ~EnvelopeFonts() override;
  EnvelopeFonts(const EnvelopeFonts&) = delete;
  EnvelopeFonts& operator=(const EnvelopeFonts&) = delete;

  int advance(PclFont font, std::uint8_t byte) const override;
  // The family and file of the face chosen for `font`.
  const std::string& family(PclFont font) const;
  const std::string& file(PclFont font) const;
  // The font matrix in points: the size across and down.
  double sizeAcross(PclFont font) const;
  double sizeDown(PclFont font) const;

  const Face& face(PclFont font) const;

 private:
  EnvelopeFonts(std::unique_ptr<Face> fixed, std::unique_ptr<Face> proportional);
  std::unique_ptr<Face> fixed_;
  std::unique_ptr<Face> proportional_;
};

// The page size of both surfaces, in points.
inline constexpr double kEnvelopeWidthPoints = kEnvelopeWidthInches * 72.0;    // 684
inline constexpr double kEnvelopeHeightPoints = kEnvelopeHeightInches * 72.0;  // 297

// One page to draw: a printed envelope or the test envelope, and where it goes. Not turned
// (Turn::Printer) it is the envelope's own page, 684 x 297 pt; turned, the printer's portrait
// sheet of 297 x 684 pt with the envelope on it turned so (page_placement.h).
struct Sheet {
  const PrintedPage* page = nullptr;
  const TestDrawing* test = nullptr;
  PagePlacement placement;
};

// The bytes of a PDF with one page per sheet, or per PrintedPage unturned and unmoved (at
// least one).
std::string sheetsPdf(std::span<const Sheet> sheets, const EnvelopeFonts& fonts);
std::string pdfDocument(std::span<const PrintedPage> pages, const EnvelopeFonts& fonts);

struct GreyImage {
  int width = 0;                     // pixels across
  int height = 0;                    // pixels down
  std::vector<std::uint8_t> pixels;  // rows from the top, `width` bytes each; 255 is white
};

// Resolutions from 1 to 2400 dots per inch, dpiX across and dpiY down; the size is the
// sheet's at that resolution, rounded to whole pixels.
GreyImage rasterSheet(const Sheet& sheet, int dpiX, int dpiY, const EnvelopeFonts& fonts);
GreyImage rasterPage(const PrintedPage& page, int dpiX, int dpiY, const EnvelopeFonts& fonts);

// Where the page's marks are, as the envelope is read: the outlines of its glyphs. None for a
// page without a mark.
std::optional<InkBox> inkBounds(const PrintedPage& page, const EnvelopeFonts& fonts);

}  // namespace kestrun::platform
