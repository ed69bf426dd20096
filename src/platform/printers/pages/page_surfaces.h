#pragma once

// Printed envelope pages turned into what modern printers take: a PDF document and an 8-bit
// grey raster, drawn with cairo in the fonts that fontconfig finds.
//
// Names (namespace kestrun::platform), built as the static library kestrun_page_surfaces
// (cairo, fontconfig, freetype):
//   EnvelopeFonts      the faces that draw the printer's typefaces, found once.
//                      EnvelopeFonts::find() throws EnvelopeFontsError (a
//                      std::runtime_error) with a message that names the package to install
//                      when a font is missing.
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
// Every glyph is drawn where the renderer put it (glyphOffsets), so the pages match the
// renderer's layout exactly, whatever the widths of the faces that draw them.

#include <array>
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

// The faces that draw the printer's typefaces, from the system's fonts by family (a face of
// another family is never taken for one). Two must be there: a Times-metric serif for CG
// Times and a sans monospaced face for Letter Gothic. Courier takes a Courier-metric face, or
// the Letter Gothic one; Univers a Helvetica-metric one, or the CG Times one. A bold or italic
// face comes from the same family, or is its upright face (slanted for italic). A fixed-pitch
// face is drawn to the height of its em and squeezed or stretched across to fill its cell; a
// glyph that the face lacks is drawn in the first of the other faces that has it.
struct FontSets;  // the fonts to choose from

class EnvelopeFonts {
 public:
  struct Face;  // a font file and what is derived from it
  struct Style {
    const Face* face = nullptr;
    bool slanted = false;  // an upright face drawn slanted, for an italic the family lacks
  };

  // Finds the faces with the system's fontconfig setup.
  static std::unique_ptr<EnvelopeFonts> find();
  // Finds them among the fonts of these directories only (for tests of the choice).
  static std::unique_ptr<EnvelopeFonts> findIn(const std::vector<std::string>& directories);

  ~EnvelopeFonts();
  EnvelopeFonts(const EnvelopeFonts&) = delete;
  EnvelopeFonts& operator=(const EnvelopeFonts&) = delete;

  // The face that draws a typeface in a style; its family and file.
  const Face& face(PclTypeface typeface, bool bold, bool italic) const;
  const std::string& family(PclTypeface typeface, bool bold = false, bool italic = false) const;
  const std::string& file(PclTypeface typeface, bool bold = false, bool italic = false) const;
  // The advance of the cells of the face that draws a fixed-pitch typeface, in em.
  double cellEm(PclTypeface typeface) const;
  const Style& style(PclTypeface typeface, bool bold, bool italic) const;
  // The face that draws `glyph` for a typeface in a style: that style's where it has the
  // glyph, else the first of the faces found that has it; nullptr when none has.
  const Face* drawing(char32_t glyph, PclTypeface typeface, bool bold, bool italic) const;

 private:
  EnvelopeFonts(std::vector<std::unique_ptr<Face>> faces, std::array<Style, 16> styles);
  static std::unique_ptr<EnvelopeFonts> choose(FontSets& fonts);
  std::vector<std::unique_ptr<Face>> faces_;  // the fallbacks' order too
  std::array<Style, 16> styles_;              // each typeface in each style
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
