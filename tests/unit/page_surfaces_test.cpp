// The printed pages as PDF, read back by poppler's own tools, and as grey raster; the fonts
// that fontconfig finds for them.

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "envelope/pcl_renderer.h"
#include "pcl_test_support.h"
#include "platform/cp437.h"
#include "platform/printers/pages/page_surfaces.h"
#include "support/pdf_pages.h"

namespace kestrun {
namespace {

// fontconfig keeps what it read of its configuration until FcFini, and some of it only a
// leak checker at the exit could not tell from a leak: once the tests are over, nothing uses
// fontconfig any more.
class FontconfigEnd : public ::testing::Environment {
 public:
  void TearDown() override { FcFini(); }
};
[[maybe_unused]] ::testing::Environment* const kFontconfigEnd =
    ::testing::AddGlobalTestEnvironment(new FontconfigEnd);

using platform::EnvelopeFonts;
using testing::envelopeBytes;
using testing::sampleEnvelopeBooks;
using testing::TempDirectory;
using testing::writeFile;

std::string utf8Of(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    const char32_t u = platform::kCp437[static_cast<std::uint8_t>(c)];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// The height of a face's ascender in em: a PDF reader puts the top of a word's box that far
// above its baseline.
double ascenderEm(const std::string& file) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  double ascender = 0;
  if (FT_Init_FreeType(&library) == 0) {
    if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
      ascender = static_cast<double>(face->ascender) / face->units_per_EM;
      FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
  }
  return ascender;
}

struct ExpectedWord {
  std::string text;  // UTF-8
  PclFont font;
  double x, baseline, width;  // inches
};

// The words of the renderer's runs, each at the x of its first byte.
std::vector<ExpectedWord> expectedWords(const PrintedPage& page, const PclFontMetrics& metrics) {
  std::vector<ExpectedWord> words;
  for (const PlacedText& text : page.texts) {
    const std::vector<double> x = glyphPositions(text, metrics);
    std::size_t start = 0;
    while (start < text.text.size()) {
      if (text.text[start] == ' ') {
        ++start;
        continue;
      }
      std::size_t end = text.text.find(' ', start);
      if (end == std::string::npos) end = text.text.size();
      const std::string bytes = text.text.substr(start, end - start);
      double width = 0;
      for (char c : bytes) width += metrics.advance(text.font, static_cast<std::uint8_t>(c));
      words.push_back(
          ExpectedWord{utf8Of(bytes), text.font, x[start], text.baseline, width / kPclDotsPerInch});
      start = end;
    }
  }
  return words;
}

class PageSurfaces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = EnvelopeFonts::find().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }

  // The pages of a run: the sample envelope twice, then one with CP437 letters.
  static std::vector<PrintedPage> runPages() {
    Books accented;
    accented.returnBook.slots[1] = {"Ren\202e Dub\202", "3 Rue \x90mile", "Qu\202bec", "QC",
                                    "G1R 4P5"};
    accented.mailingBook.slots[1] = {"Zo\x89 M\x81ller", "Stra\341e 9", "K\x94ln", "NW", "50667"};
    accented.returnChoice = 1;
    accented.mailingChoice = 1;
    PclRenderer renderer(*fonts_);
    for (const Books& books : {sampleEnvelopeBooks(), sampleEnvelopeBooks(), accented}) {
      renderer.feed(envelopeBytes(books));
      renderer.endJob();
    }
    return renderer.takePages();
  }

  static EnvelopeFonts* fonts_;
  TempDirectory directory_;
};
EnvelopeFonts* PageSurfaces::fonts_ = nullptr;

TEST_F(PageSurfaces, PdfReadBackByPoppler) {
  const std::vector<PrintedPage> pages = runPages();
  ASSERT_EQ(pages.size(), 3u);
  const std::string pdf = directory_ / "envelopes.pdf";
  writeFile(pdf, platform::pdfDocument(pages, *fonts_));

  const std::string info = testing::toolOutput({"pdfinfo", pdf});
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       684 x 297 pts"), std::string::npos) << info;

  // Both fonts are there as embedded subsets.
  const std::string fontList = testing::toolOutput({"pdffonts", pdf});
  std::istringstream rows(fontList);
  std::string row;
  int fonts = 0;
  while (std::getline(rows, row)) {
    if (row.size() < 8 || row[6] != '+') continue;  // subset names: ABCDEF+Name
    ++fonts;
    EXPECT_NE(row.find(" yes yes yes "), std::string::npos) << row;  // emb sub uni
  }
  EXPECT_EQ(fonts, 2) << fontList;

  const double ascender[] = {ascenderEm(fonts_->file(PclFont::FixedPitch)),
                             ascenderEm(fonts_->file(PclFont::Proportional))};
  const std::vector<std::vector<testing::PdfWord>> read = testing::pdfWords(pdf);
  ASSERT_EQ(read.size(), pages.size());
  constexpr double kTolerance = 0.01 * 72;  // 0.01 in, in points
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const std::vector<ExpectedWord> expected = expectedWords(pages[p], *fonts_);
    ASSERT_EQ(read[p].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const ExpectedWord& want = expected[i];
      const testing::PdfWord& got = read[p][i];
      SCOPED_TRACE(want.text);
      EXPECT_EQ(got.text, want.text);
      EXPECT_NEAR(got.xMin, want.x * 72, kTolerance);
      const double baseline =
          got.yMin + ascender[static_cast<int>(want.font)] * kEnvelopeFontPoints;
      EXPECT_NEAR(baseline, want.baseline * 72, kTolerance);
      EXPECT_NEAR(got.xMax - got.xMin, want.width * 72, kTolerance);
    }
  }

  // The first envelope where a reference PCL interpreter prints it: the first word of each
  // line, in inches.
  const struct {
    const char* word;
    double x, baseline;
  } reference[] = {{"Margaret", 0.200, 0.792}, {"14", 0.200, 0.958},      {"Fenwick", 0.200, 1.125},
                   {"B0J", 0.200, 1.292},      {"Dunmore", 2.650, 2.292}, {"88", 2.650, 2.458},
                   {"Ashcombe", 2.650, 2.625}, {"S0K", 2.650, 2.792}};
  for (const auto& want : reference) {
    SCOPED_TRACE(want.word);
    const auto found = std::find_if(read[0].begin(), read[0].end(),
                                    [&](const testing::PdfWord& w) { return w.text == want.word; });
    ASSERT_NE(found, read[0].end());
    const int font = want.x < 1 ? 0 : 1;
    EXPECT_NEAR(found->xMin / 72, want.x, 0.01);
    EXPECT_NEAR((found->yMin + ascender[font] * kEnvelopeFontPoints) / 72, want.baseline, 0.01);
  }
}

// Where the raster has ink: inside the box of each run, and nowhere else.
void expectInkOnlyInRuns(const platform::GreyImage& image, const PrintedPage& page,
                         const PclFontMetrics& metrics, int dpiX, int dpiY) {
  std::vector<bool> allowed(image.pixels.size(), false);
  for (const PlacedText& text : page.texts) {
    const std::vector<double> x = glyphPositions(text, metrics);
    const double right =
        x.back() + metrics.advance(text.font, static_cast<std::uint8_t>(text.text.back())) /
                       static_cast<double>(kPclDotsPerInch);
    // At 12 pt the tallest letters rise 0.13 in above the baseline and descenders reach
    // 0.04 in below it.
    int inkInCore = 0;
    const int coreTop = static_cast<int>((text.baseline - 0.09) * dpiY);
    const int coreBottom = static_cast<int>(text.baseline * dpiY) - 1;
    for (int row = coreTop; row <= coreBottom; ++row) {
      for (int col = static_cast<int>(x.front() * dpiX); col < static_cast<int>(right * dpiX);
           ++col) {
        if (image.pixels[static_cast<std::size_t>(row * image.width + col)] < 128) ++inkInCore;
      }
    }
    EXPECT_GT(inkInCore, 0) << text.text;
    const int top = static_cast<int>((text.baseline - 0.14) * dpiY);
    const int bottom = static_cast<int>((text.baseline + 0.045) * dpiY);
    const int left = static_cast<int>((x.front() - 0.02) * dpiX);
    const int end = static_cast<int>((right + 0.02) * dpiX);
    for (int row = std::max(0, top); row <= std::min(image.height - 1, bottom); ++row) {
      for (int col = std::max(0, left); col <= std::min(image.width - 1, end); ++col) {
        allowed[static_cast<std::size_t>(row * image.width + col)] = true;
      }
    }
  }
  int stray = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (image.pixels[i] != 255 && !allowed[i]) ++stray;
  }
  EXPECT_EQ(stray, 0);
}

// An 8-bit grey PGM file, as pdftoppm writes it.
// The shift of `b` against `a` that best lines up their ink, across and down, from the ink
// of each column and each row.
std::pair<int, int> inkOffset(const platform::GreyImage& a, const platform::GreyImage& b) {
  auto profiles = [](const platform::GreyImage& image) {
    std::vector<long> columns(static_cast<std::size_t>(image.width));
    std::vector<long> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const long ink = 255 - image.pixels[static_cast<std::size_t>(y * image.width + x)];
        columns[static_cast<std::size_t>(x)] += ink;
        rows[static_cast<std::size_t>(y)] += ink;
      }
    }
    return std::pair{columns, rows};
  };
  auto bestShift = [](const std::vector<long>& p, const std::vector<long>& q) {
    constexpr int kSearch = 12;
    int best = 0;
    long bestDifference = -1;
    for (int shift = -kSearch; shift <= kSearch; ++shift) {
      long difference = 0;
      for (int i = kSearch; i + kSearch < static_cast<int>(p.size()); ++i) {
        difference +=
            std::labs(p[static_cast<std::size_t>(i)] - q[static_cast<std::size_t>(i + shift)]);
      }
      if (bestDifference < 0 || difference < bestDifference) {
        bestDifference = difference;
        best = shift;
      }
    }
    return best;
  };
  const auto [columnsA, rowsA] = profiles(a);
  const auto [columnsB, rowsB] = profiles(b);
  return {bestShift(columnsA, columnsB), bestShift(rowsA, rowsB)};
}

TEST_F(PageSurfaces, RasterPageAtItsResolution) {
  const std::vector<PrintedPage> pages = runPages();
  const std::string pdf = directory_ / "first.pdf";
  writeFile(pdf, platform::pdfDocument(std::span(pages).first(1), *fonts_));
  const struct {
    int dpiX, dpiY, width, height;
  } sizes[] = {{300, 300, 2850, 1238}, {600, 300, 5700, 1238}, {150, 150, 1425, 619}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.dpiX) + "x" + std::to_string(size.dpiY));
    const platform::GreyImage image = platform::rasterPage(pages[0], size.dpiX, size.dpiY, *fonts_);
    EXPECT_EQ(image.width, size.width);
    EXPECT_EQ(image.height, size.height);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(size.width * size.height));
    expectInkOnlyInRuns(image, pages[0], *fonts_, size.dpiX, size.dpiY);

    // The PDF of the same page, drawn by poppler at the same resolution, has its ink in the
    // same place to within 0.01 in.
    const testing::GreyPicture drawn =
        testing::renderPdfPage(pdf, 1, directory_, size.dpiX, size.dpiY);
    const platform::GreyImage poppler{drawn.width, drawn.height, drawn.pixels};
    ASSERT_EQ(poppler.width, image.width);
    ASSERT_EQ(poppler.height, image.height);
    const auto [across, down] = inkOffset(image, poppler);
    EXPECT_LE(std::abs(across), 0.01 * size.dpiX);
    EXPECT_LE(std::abs(down), 0.01 * size.dpiY);
  }
}

TEST_F(PageSurfaces, NothingToDrawIsRefused) {
  EXPECT_THROW(platform::pdfDocument({}, *fonts_), platform::SurfaceError);
  EXPECT_THROW(platform::rasterPage(PrintedPage{}, 0, 300, *fonts_), platform::SurfaceError);
  EXPECT_THROW(platform::rasterPage(PrintedPage{}, 300, 4800, *fonts_), platform::SurfaceError);
}

// ---------------------------------------------------------------------------------------------
// The choice of fonts.

TEST(EnvelopeFonts, TheSystemFontsAndTheirAdvances) {
  const std::unique_ptr<EnvelopeFonts> fonts = EnvelopeFonts::find();
  EXPECT_EQ(fonts->family(PclFont::Proportional), "Nimbus Roman");
  EXPECT_EQ(fonts->family(PclFont::FixedPitch), "DejaVu Sans Mono");
  for (int b = 32; b < 256; ++b) {
    ASSERT_EQ(fonts->advance(PclFont::FixedPitch, static_cast<std::uint8_t>(b)), 25) << b;
  }
  // Times at 12 pt: the blank as the printer's, A 722/1000 em and W 944/1000 rounded to
  // 1/300 in.
  EXPECT_EQ(fonts->advance(PclFont::Proportional, ' '), 15);
  EXPECT_EQ(fonts->advance(PclFont::Proportional, 'A'), 36);
  EXPECT_EQ(fonts->advance(PclFont::Proportional, 'W'), 47);
}

TEST(EnvelopeFonts, FallbacksAndFormats) {
  // Without URW and DejaVu fonts, the Liberation ones, with the same metrics.
  const std::unique_ptr<EnvelopeFonts> liberation =
      EnvelopeFonts::findIn({"/usr/share/fonts/truetype/liberation"});
  EXPECT_EQ(liberation->family(PclFont::Proportional), "Liberation Serif");
  EXPECT_EQ(liberation->family(PclFont::FixedPitch), "Liberation Mono");
  EXPECT_EQ(liberation->advance(PclFont::Proportional, ' '), 15);
  EXPECT_EQ(liberation->advance(PclFont::Proportional, 'A'), 36);
  EXPECT_EQ(liberation->advance(PclFont::FixedPitch, 'W'), 25);

  // Where a family comes as Type 1 and as OpenType, the OpenType file is taken.
  const std::unique_ptr<EnvelopeFonts> urw = EnvelopeFonts::findIn(
      {"/usr/share/fonts/type1/urw-base35", "/usr/share/fonts/opentype/urw-base35",
       "/usr/share/fonts/truetype/dejavu"});
  EXPECT_EQ(urw->family(PclFont::Proportional), "Nimbus Roman");
  EXPECT_TRUE(urw->file(PclFont::Proportional).ends_with(".otf"))
      << urw->file(PclFont::Proportional);

  // No font at all: an error that says what to install.
  try {
    EnvelopeFonts::findIn({});
    ADD_FAILURE() << "no error";
  } catch (const platform::EnvelopeFontsError& error) {
    EXPECT_NE(std::string(error.what()).find("fonts-dejavu-core"), std::string::npos)
        << error.what();
  }
  try {
    EnvelopeFonts::findIn({"/usr/share/fonts/truetype/dejavu"});
    ADD_FAILURE() << "no error";
  } catch (const platform::EnvelopeFontsError& error) {
    EXPECT_NE(std::string(error.what()).find("fonts-urw-base35"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace kestrun
