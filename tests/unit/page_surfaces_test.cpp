// The printed pages as PDF, read back by poppler's own tools, and as grey raster; the fonts
// that fontconfig finds for them.

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "envelope/pcl_renderer.h"
#include "pcl_test_support.h"
#include "platform/printers/pages/page_surfaces.h"
#include "platform/printers/printer_port.h"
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
using testing::utf8;
using testing::writeFile;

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

struct ExpectedGlyph {
  std::string text;  // UTF-8
  PrintFace face;
  double x, baseline;  // 1/300 in
};

// The glyphs of the renderer's runs across the page, in reading order, without blanks.
std::vector<ExpectedGlyph> expectedGlyphs(const PrintedPage& page) {
  std::vector<ExpectedGlyph> glyphs;
  for (const PlacedText& text : page.texts) {
    if (text.quarterTurns != 0) continue;
    const std::vector<double> x = testing::glyphXs(text);
    for (std::size_t i = 0; i < text.text.size(); ++i) {
      if (text.text[i] == U' ') continue;
      glyphs.push_back(
          ExpectedGlyph{utf8(text.text.substr(i, 1)), text.face, x[i], text.baseline * 300});
    }
  }
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) {
    return a.baseline != b.baseline ? a.baseline < b.baseline : a.x < b.x;
  });
  return glyphs;
}

// The number of characters of a UTF-8 text.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Every typeface in every style, a larger size, and an underline.
constexpr const char* kFaces =
    "\x1b(s1p4101TCG Times \x1b(s3BBold \x1b(s1SBoth \x1b(s0BItalic\x1b(s0S\r\n"
    "\x1b(s4148TUnivers \x1b(s3BBold \x1b(s1SBoth \x1b(s0BItalic\x1b(s0S\r\n"
    "\x1b(s0p10h3TCourier \x1b(s3BBold \x1b(s1SBoth \x1b(s0BItalic\x1b(s0S\r\n"
    "\x1b(s12h6TLetter Gothic \x1b(s3BBold \x1b(s1SBoth \x1b(s0BItalic\x1b(s0S\r\n"
    "\x1b(s1p18v4101TLarger \x1b&d0DUnderlined\x1b&d@\f";

class PageSurfaces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = EnvelopeFonts::find().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }

  // The pages of a run: the sample envelope twice, then one with CP437 letters, then one in
  // every typeface, bold, italic and underlined.
  static std::vector<PrintedPage> runPages() {
    Books accented;
    accented.returnBook.slots[1] = {"Ren\202e Dub\202", "3 Rue \x90mile", "Qu\202bec", "QC",
                                    "G1R 4P5"};
    accented.mailingBook.slots[1] = {"Zo\x89 M\x81ller", "Stra\341e 9", "K\x94ln", "NW", "50667"};
    accented.returnChoice = 1;
    accented.mailingChoice = 1;
    PclRenderer renderer;
    for (const Books& books : {sampleEnvelopeBooks(), sampleEnvelopeBooks(), accented}) {
      renderer.feed(envelopeBytes(books));
      renderer.endJob();
    }
    renderer.feed(kFaces);
    renderer.endJob();
    return renderer.takePages();
  }

  static EnvelopeFonts* fonts_;
  TempDirectory directory_;
};
EnvelopeFonts* PageSurfaces::fonts_ = nullptr;

TEST_F(PageSurfaces, PdfReadBackByPoppler) {
  const std::vector<PrintedPage> pages = runPages();
  ASSERT_EQ(pages.size(), 4u);
  const std::string pdf = directory_ / "envelopes.pdf";
  writeFile(pdf, platform::pdfDocument(pages, *fonts_));

  const std::string info = testing::toolOutput({"pdfinfo", pdf});
  EXPECT_NE(info.find("Pages:           4\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       684 x 297 pts"), std::string::npos) << info;

  // The faces used are there as embedded subsets: each typeface in each style, but Letter
  // Gothic's italics where the family has none (slanted from its upright faces).
  const std::string fontList = testing::toolOutput({"pdffonts", pdf});
  std::istringstream rows(fontList);
  std::string row;
  std::set<std::string> faces;
  while (std::getline(rows, row)) {
    if (row.size() < 8 || row[6] != '+') continue;  // subset names: ABCDEF+Name
    faces.insert(row.substr(7, row.find(' ') - 7));
    EXPECT_NE(row.find(" yes yes yes "), std::string::npos) << row;  // emb sub uni
  }
  EXPECT_GE(faces.size(), 14u) << fontList;

  // Every glyph is read back where the renderer put it: pdftotext's words, one after the
  // other, are the glyphs in reading order, each word at its first glyph. (A word may come
  // apart where the face that draws it is narrower than the printer's.)
  const std::vector<std::vector<testing::PdfWord>> read = testing::pdfWords(pdf);
  ASSERT_EQ(read.size(), pages.size());
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const std::vector<ExpectedGlyph> expected = expectedGlyphs(pages[p]);
    std::size_t next = 0;
    for (const testing::PdfWord& word : read[p]) {
      SCOPED_TRACE(word.text);
      const std::size_t count = characters(word.text);
      ASSERT_LE(next + count, expected.size());
      const ExpectedGlyph& first = expected[next];
      std::string text;
      for (std::size_t i = next; i < next + count; ++i) text += expected[i].text;
      next += count;
      EXPECT_EQ(word.text, text);
      EXPECT_NEAR(word.xMin / 72 * 300, first.x, 0.5);
      const PrintFace& face = first.face;
      const double ascender = ascenderEm(fonts_->file(face.typeface, face.bold, face.italic));
      EXPECT_NEAR((word.yMin + ascender * face.points) / 72 * 300, first.baseline, 3);
    }
    EXPECT_EQ(next, expected.size());
  }

  // The first envelope where a reference PCL interpreter prints it: the first word of each
  // line, in 1/300 in.
  const struct {
    const char* word;
    double x, baseline;
  } reference[] = {{"Margaret", 60, 237.5},  {"14", 60, 287.5},       {"Fenwick", 60, 337.5},
                   {"B0J", 60, 387.5},       {"Dunmore", 795, 687.5}, {"88", 795, 737.5},
                   {"Ashcombe", 795, 787.5}, {"S0K", 795, 837.5}};
  const std::string fixed = fonts_->file(PclTypeface::LetterGothic);
  const std::string serif = fonts_->file(PclTypeface::CgTimes);
  for (const auto& want : reference) {
    SCOPED_TRACE(want.word);
    const auto found = std::find_if(read[0].begin(), read[0].end(),
                                    [&](const testing::PdfWord& w) { return w.text == want.word; });
    ASSERT_NE(found, read[0].end());
    EXPECT_NEAR(found->xMin / 72 * 300, want.x, 0.5);
    const double ascender = ascenderEm(want.x < 300 ? fixed : serif) * 12;
    EXPECT_NEAR((found->yMin + ascender) / 72 * 300, want.baseline, 3);
  }
}

// Streams printed to a pdf: file, read back with pdftotext: each word where a PCL 5
// reference interpreter (GhostPCL) prints it, in 1/300 in from the envelope's top left corner.
TEST_F(PageSurfaces, PdfTargetPrintsWhereAPcl5PrinterPrints) {
  AddressRecord from = sampleEnvelopeBooks().returnBook.slots[1];
  AddressRecord to = sampleEnvelopeBooks().mailingBook.slots[1];
  const auto envelope = [](const AddressRecord& from, const AddressRecord& to) {
    Books books;
    books.returnBook.slots[1] = from;
    books.mailingBook.slots[1] = to;
    books.returnChoice = 1;
    books.mailingChoice = 1;
    return envelopeBytes(books);
  };
  AddressRecord attn = to;
  attn.name = "Attn:\tAccounts";
  AddressRecord bold = from;
  bold.name = "Ann \x1b(s3BBold";
  AddressRecord styles = {"Ms \x1b(s1SItalic Name", "\x1b(s4148TUnivers Type", "\x1b(s14VTall",
                          "Letters", "\x01\x02\x03 \x18\x19\x1a"};
  AddressRecord reset = from;
  reset.street =
      "Mid\x1b"
      "EAft";
  struct Word {
    int page;
    const char* text;
    double x, baseline;
    PrintFace face;
  };
  const PrintFace gothic{PclTypeface::LetterGothic, false, false, 12, 25 / 300.0};
  const PrintFace times{PclTypeface::CgTimes, false, false, 12, 0};
  const PrintFace gothicBold{PclTypeface::LetterGothic, true, false, 12, 25 / 300.0};
  const PrintFace timesBold{PclTypeface::CgTimes, true, false, 12, 0};
  const PrintFace timesBoth{PclTypeface::CgTimes, true, true, 12, 0};
  const PrintFace universBoth{PclTypeface::Univers, true, true, 12, 0};
  const PrintFace universBoth14{PclTypeface::Univers, true, true, 14, 0};
  const PrintFace courier{PclTypeface::Courier, false, false, 12, 30 / 300.0};
  const struct {
    const char* name;
    std::string stream;
    std::vector<Word> words;
  } cases[] = {
      {"the sample envelope",
       envelope(from, to),
       {{1, "Margaret", 60, 237.5, gothic},
        {1, "Oyelaran", 285, 237.5, gothic},
        {1, "NS", 460, 337.5, gothic},
        {1, "Dunmore", 795, 687.5, times},
        {1, "Seed", 1002, 687.5, times},
        {1, "&", 1113, 687.5, times},
        {1, "Feed", 1167, 687.5, times},
        {1, "Co.", 1281, 687.5, times},
        {1, "Station", 860, 737.5, times},
        {1, "Street", 1016, 737.5, times},
        {1, "SK", 1023, 787.5, times},
        {1, "3P2", 897, 837.5, times}}},
      {"a tab after Attn:",
       envelope(from, attn),
       {{1, "Attn:", 795, 687.5, times}, {1, "Accounts", 1020, 687.5, times}}},
      {"bold, italic, Univers, 14 point and the PC-8 glyphs",
       envelope(bold, styles),
       {{1, "Ann", 60, 237.5, gothic},
        {1, "Bold", 160, 237.5, gothicBold},
        {1, "Tamarack", 135, 287.5, gothicBold},
        {1, "Ms", 795, 687.5, timesBold},
        {1, "Italic", 876, 687.5, timesBoth},
        {1, "Name", 999, 687.5, timesBoth},
        {1, "Univers", 795, 737.5, universBoth},
        {1, "Type", 987, 737.5, universBoth},
        {1, "Tall", 893, 787.5, universBoth14},
        {1, "Letters", 1008, 787.5, universBoth14},
        {1, "☺☻♥", 991, 837.5, universBoth14},
        {1, "↑", 1184, 837.5, universBoth14}}},
      {"ESC E in a field: the page ends, Courier follows",
       envelope(reset, to),
       {{1, "Mid", 60, 287.5, gothic},
        {2, "Aft", 60, 187.5, courier},
        {2, "Harbour", 300, 237.5, courier},
        {2, "Dunmore", 795, 587.5, times},
        {2, "3P2", 897, 737.5, times}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory folder;
    const std::string pdf = folder / "envelopes.pdf";
    testing::ScopedEnvironment lpt1("KESTRUN_LPT1", "pdf:" + pdf);
    platform::LinuxPrinterPort port(testing::linkedPrintModule());
    ASSERT_EQ(port.open(), ErrorCode::None);
    ASSERT_EQ(port.write({reinterpret_cast<const std::uint8_t*>(c.stream.data()), c.stream.size()}),
              ErrorCode::None);
    ASSERT_EQ(port.endJob(), ErrorCode::None);
    const std::vector<std::vector<testing::PdfWord>> read = testing::pdfWords(pdf);
    for (const Word& want : c.words) {
      SCOPED_TRACE(want.text);
      ASSERT_LE(static_cast<std::size_t>(want.page), read.size());
      const auto& words = read[static_cast<std::size_t>(want.page - 1)];
      const auto found = std::find_if(words.begin(), words.end(), [&](const testing::PdfWord& w) {
        return w.text == want.text && std::abs(w.xMin / 72 * 300 - want.x) < 10;
      });
      std::string all;
      for (const testing::PdfWord& w : words) all += "[" + w.text + "]";
      ASSERT_NE(found, words.end()) << all;
      EXPECT_NEAR(found->xMin / 72 * 300, want.x, 0.5);
      const std::string& file = fonts_->file(want.face.typeface, want.face.bold, want.face.italic);
      EXPECT_NEAR((found->yMin + ascenderEm(file) * want.face.points) / 72 * 300, want.baseline, 3);
    }
  }
}

// Where the raster has ink: inside the box of each run and each underline, and nowhere else.
void expectInkOnlyInMarks(const platform::GreyImage& image, const PrintedPage& page, int dpiX,
                          int dpiY) {
  std::vector<bool> allowed(image.pixels.size(), false);
  const auto allow = [&](double left, double top, double right, double bottom) {
    for (int row = std::max(0, static_cast<int>(top * dpiY));
         row <= std::min(image.height - 1, static_cast<int>(bottom * dpiY)); ++row) {
      for (int col = std::max(0, static_cast<int>(left * dpiX));
           col <= std::min(image.width - 1, static_cast<int>(right * dpiX)); ++col) {
        allowed[static_cast<std::size_t>(row * image.width + col)] = true;
      }
    }
  };
  const auto inkIn = [&](double left, double top, double right, double bottom) {
    int ink = 0;
    for (int row = static_cast<int>(top * dpiY); row < static_cast<int>(bottom * dpiY); ++row) {
      for (int col = static_cast<int>(left * dpiX); col < static_cast<int>(right * dpiX); ++col) {
        if (image.pixels[static_cast<std::size_t>(row * image.width + col)] < 128) ++ink;
      }
    }
    return ink;
  };
  for (const PlacedText& text : page.texts) {
    ASSERT_EQ(text.quarterTurns, 0);
    const double left = text.x;
    const double right = testing::glyphXs(text).back() / 300 + text.advances.back();
    const double em = text.face.points / 72;
    // The letters rise at most an em above the baseline, descend at most a third below; an
    // italic leans a little to the right. Most of the ink is in the half em above the
    // baseline.
    EXPECT_GT(inkIn(left, text.baseline - em / 2, right, text.baseline), 0) << utf8(text.text);
    allow(left - 0.02, text.baseline - em * 1.1, right + 0.04, text.baseline + em / 3);
  }
  for (const PrintedRule& rule : page.rules) {
    EXPECT_GT(inkIn(rule.x, rule.y, rule.x + rule.width, rule.y + rule.height), 0);
    allow(rule.x - 0.005, rule.y - 0.005, rule.x + rule.width + 0.005,
          rule.y + rule.height + 0.005);
  }
  int stray = 0;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (image.pixels[i] != 255 && !allowed[i]) ++stray;
  }
  EXPECT_EQ(stray, 0);
}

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
  const std::string pdf = directory_ / "faces.pdf";
  writeFile(pdf, platform::pdfDocument(std::span(pages).last(1), *fonts_));
  const struct {
    int dpiX, dpiY, width, height;
  } sizes[] = {{300, 300, 2850, 1238}, {600, 300, 5700, 1238}, {150, 150, 1425, 619}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.dpiX) + "x" + std::to_string(size.dpiY));
    const platform::GreyImage image =
        platform::rasterPage(pages.back(), size.dpiX, size.dpiY, *fonts_);
    EXPECT_EQ(image.width, size.width);
    EXPECT_EQ(image.height, size.height);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(size.width * size.height));
    expectInkOnlyInMarks(image, pages.back(), size.dpiX, size.dpiY);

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

TEST(EnvelopeFonts, TheSystemFacesOfEveryTypefaceAndStyle) {
  const std::unique_ptr<EnvelopeFonts> fonts = EnvelopeFonts::find();
  const struct {
    PclTypeface typeface;
    const char* family;
  } families[] = {{PclTypeface::CgTimes, "Nimbus Roman"},
                  {PclTypeface::Univers, "Nimbus Sans"},
                  {PclTypeface::Courier, "Nimbus Mono PS"},
                  {PclTypeface::LetterGothic, "DejaVu Sans Mono"}};
  for (const auto& [typeface, family] : families) {
    std::set<std::string> files;
    for (bool bold : {false, true}) {
      for (bool italic : {false, true}) {
        EXPECT_EQ(fonts->family(typeface, bold, italic), family);
        files.insert(fonts->file(typeface, bold, italic));
      }
    }
    // URW's families have all four styles; DejaVu Sans Mono at least an upright and a bold.
    EXPECT_GE(files.size(), typeface == PclTypeface::LetterGothic ? 2u : 4u) << family;
  }
  // A glyph that the face lacks comes from another face; one that none has, from none.
  const EnvelopeFonts::Face* serif = &fonts->face(PclTypeface::CgTimes, false, false);
  EXPECT_EQ(fonts->drawing(U'A', PclTypeface::CgTimes, false, false), serif);
  EXPECT_EQ(fonts->drawing(U'\u263A', PclTypeface::CgTimes, false, false), serif);
  const EnvelopeFonts::Face* notes = fonts->drawing(U'\u266C', PclTypeface::CgTimes, false, false);
  ASSERT_NE(notes, nullptr);
  EXPECT_NE(notes, serif);
  EXPECT_EQ(fonts->drawing(U'\u4E00', PclTypeface::CgTimes, false, false), nullptr);
}

TEST(EnvelopeFonts, FallbacksAndFormats) {
  // Without URW and DejaVu fonts, the Liberation ones.
  const std::unique_ptr<EnvelopeFonts> liberation =
      EnvelopeFonts::findIn({"/usr/share/fonts/truetype/liberation"});
  EXPECT_EQ(liberation->family(PclTypeface::CgTimes, true, true), "Liberation Serif");
  EXPECT_EQ(liberation->family(PclTypeface::LetterGothic), "Liberation Mono");
  EXPECT_EQ(liberation->family(PclTypeface::Courier, false, true), "Liberation Mono");
  EXPECT_EQ(liberation->family(PclTypeface::Univers, true), "Liberation Sans");

  // Where a family comes as Type 1 and as OpenType, the OpenType file is taken.
  const std::unique_ptr<EnvelopeFonts> urw = EnvelopeFonts::findIn(
      {"/usr/share/fonts/type1/urw-base35", "/usr/share/fonts/opentype/urw-base35",
       "/usr/share/fonts/truetype/dejavu"});
  EXPECT_EQ(urw->family(PclTypeface::CgTimes), "Nimbus Roman");
  EXPECT_TRUE(urw->file(PclTypeface::CgTimes).ends_with(".otf")) << urw->file(PclTypeface::CgTimes);

  // The two faces that must be there, and no others: Courier is drawn with the Letter Gothic
  // faces, Univers with the CG Times ones; a missing italic is the upright face slanted, a
  // missing bold the upright face.
  TempDirectory only;
  for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                           "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf"}) {
    std::filesystem::create_symlink(file, only / std::filesystem::path(file).filename());
  }
  const std::unique_ptr<EnvelopeFonts> two = EnvelopeFonts::findIn({only.path()});
  EXPECT_EQ(two->family(PclTypeface::Courier), "DejaVu Sans Mono");
  EXPECT_EQ(two->family(PclTypeface::Univers, true, false), "Nimbus Roman");
  EXPECT_EQ(&two->face(PclTypeface::CgTimes, true, true),
            &two->face(PclTypeface::CgTimes, false, false));
  EXPECT_TRUE(two->style(PclTypeface::LetterGothic, false, true).slanted);
  EXPECT_TRUE(two->style(PclTypeface::CgTimes, true, true).slanted);
  EXPECT_FALSE(two->style(PclTypeface::CgTimes, true, false).slanted);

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
