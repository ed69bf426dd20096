#include "platform/printers/pages/page_surfaces.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kestrun::platform {

struct EnvelopeFonts::Face {
  std::string family;
  std::string file;
  cairo_font_face_t* cairo = nullptr;
  // The font matrix in points: the size across and down.
  double sizeAcross = kEnvelopeFontPoints;
  double sizeDown = kEnvelopeFontPoints;
  std::array<unsigned long, 256> glyphs{};  // the glyph of each byte
  std::array<int, 256> advances{};          // in 1/300 in

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
    if (cairo != nullptr) cairo_font_face_destroy(cairo);
  }
};

namespace {

// The blank of the printer's proportional font advances 15/300 in; the fixed-pitch font
// advances 25/300 in (1/12 in) for every byte.
constexpr int kProportionalBlank = 15;
constexpr int kFixedPitchAdvance = kPclDotsPerInch / 12;

struct Candidate {
  const char* family;
  const char* package;
};

// Times-metric serifs, and sans monospaced faces, best first.
constexpr Candidate kProportionalFaces[] = {
    {"Nimbus Roman", "fonts-urw-base35"},
    {"Liberation Serif", "fonts-liberation"},
    {"TeX Gyre Termes", "fonts-texgyre"},
};
constexpr Candidate kFixedPitchFaces[] = {
    {"DejaVu Sans Mono", "fonts-dejavu-core"},
    {"Liberation Mono", "fonts-liberation"},
};

// One FreeType library for the process: cairo keeps font faces (and so their FreeType faces)
// in its caches after we let go of them, so the library must outlive every one of them.
FT_Library freeType() {
  static FT_Library library = [] {
    FT_Library created = nullptr;
    if (FT_Init_FreeType(&created) != 0) throw EnvelopeFontsError("FreeType cannot start");
    return created;
  }();
  return library;
}

struct FontFile {
  std::string family;
  std::string file;
  int index = 0;
};

// The fonts to choose from.
struct FontSets {
  FcConfig* config;
  std::vector<FcFontSet*> sets;
};

// The regular upright face of `family` among the fonts, by its name: fontconfig's
// substitutes are not wanted here, since another family has other metrics. Outline formats
// that cairo embeds as compact subsets come before Type 1 files.
std::optional<FontFile> findFamily(FontSets& fonts, const char* family, bool monospaced) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  if (monospaced) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_WIDTH,
                                          static_cast<char*>(nullptr));
  FcFontSet* found = FcFontSetList(fonts.config, fonts.sets.data(),
                                   static_cast<int>(fonts.sets.size()), pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (found == nullptr) return std::nullopt;

  std::optional<FontFile> best;
  int bestRank = 0;
  for (int i = 0; i < found->nfont; ++i) {
    FcPattern* font = found->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    int width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(font, FC_WIDTH, 0, &width);
    FcChar8* format = nullptr;
    FcPatternGetString(font, FC_FONTFORMAT, 0, &format);
    const bool compact =
        format != nullptr && (std::strcmp(reinterpret_cast<const char*>(format), "CFF") == 0 ||
                              std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0);
    const int rank = (width == FC_WIDTH_NORMAL ? 2 : 0) + (compact ? 1 : 0) + 1;
    if (rank > bestRank) {
      bestRank = rank;
      best = FontFile{family, reinterpret_cast<const char*>(file), index};
    }
  }
  FcFontSetDestroy(found);
  return best;
}

template <std::size_t N>
FontFile findFace(FontSets& fonts, const Candidate (&candidates)[N], bool monospaced,
                  const char* what) {
  for (const Candidate& candidate : candidates) {
    if (std::optional<FontFile> found = findFamily(fonts, candidate.family, monospaced)) {
      return *found;
    }
  }
  std::string tried;
  std::string packages;
  for (const Candidate& candidate : candidates) {
    tried += std::string(tried.empty() ? "" : ", ") + candidate.family;
    packages += std::string(packages.empty() ? "" : " or ") + candidate.package;
  }
  throw EnvelopeFontsError(std::string("no ") + what + " font for the envelope (looked for " +
                           tried + "); install " + packages);
}

void releaseFreeTypeFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// Loads the face, maps every byte to its glyph by code page 437, and measures the advances.
std::unique_ptr<EnvelopeFonts::Face> loadFace(const FontFile& font, PclFont role) {
  FT_Face ft = nullptr;
  if (FT_New_Face(freeType(), font.file.c_str(), font.index, &ft) != 0) {
    throw EnvelopeFontsError("cannot read the font file " + font.file);
  }
  auto face = std::make_unique<EnvelopeFonts::Face>();
  face->family = font.family;
  face->file = font.file;

  const double unitsPerEm = ft->units_per_EM > 0 ? ft->units_per_EM : 1000.0;
  auto advanceEm = [&](FT_UInt glyph) {
    FT_Fixed advance = 0;
    FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &advance);
    return static_cast<double>(advance) / unitsPerEm;
  };
  const FT_UInt blank = FT_Get_Char_Index(ft, ' ');
  for (int b = 32; b < 256; ++b) {
    FT_UInt glyph = FT_Get_Char_Index(ft, kCp437[static_cast<std::size_t>(b)]);
    if (glyph == 0 && b == 255) glyph = blank;  // a no-break space that the face lacks
    face->glyphs[static_cast<std::size_t>(b)] = glyph;
    int dots = kFixedPitchAdvance;
    if (role == PclFont::Proportional) {
      dots = (b == ' ' || b == 255)
                 ? kProportionalBlank
                 : static_cast<int>(std::lround(advanceEm(glyph) * kEnvelopeFontPoints / 72.0 *
                                                kPclDotsPerInch));
    }
    face->advances[static_cast<std::size_t>(b)] = dots;
  }
  // The fixed-pitch face keeps its height and is squeezed across to cells of 1/12 in (6 pt):
  // a monospaced face 0.6 em wide would give 0.1 in at 12 pt. Glyphs are placed one by one,
  // so the cells are exact whatever the face's own advance.
  if (role == PclFont::FixedPitch) {
    const double cellEm = advanceEm(blank);
    if (cellEm <= 0) {
      FT_Done_Face(ft);
      throw EnvelopeFontsError("the font " + font.file + " has no width for a blank");
    }
    face->sizeAcross = 72.0 / 12.0 / cellEm;
  }

  face->cairo = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
  static const cairo_user_data_key_t kFreeTypeFace{};
  if (cairo_font_face_status(face->cairo) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(face->cairo, &kFreeTypeFace, ft, releaseFreeTypeFace) !=
          CAIRO_STATUS_SUCCESS) {
    FT_Done_Face(ft);
    throw EnvelopeFontsError("cairo cannot use the font " + font.file);
  }
  return face;
}

std::unique_ptr<EnvelopeFonts::Face> findAndLoad(FontSets& fonts, PclFont role) {
  const FontFile file = role == PclFont::Proportional
                            ? findFace(fonts, kProportionalFaces, false, "Times-metric serif")
                            : findFace(fonts, kFixedPitchFaces, true, "sans monospaced");
  return loadFace(file, role);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

EnvelopeFonts::EnvelopeFonts(std::unique_ptr<Face> fixed, std::unique_ptr<Face> proportional)
    : fixed_(std::move(fixed)), proportional_(std::move(proportional)) {}

EnvelopeFonts::~EnvelopeFonts() = default;

std::unique_ptr<EnvelopeFonts> EnvelopeFonts::find() {
  if (FcInit() != FcTrue) throw EnvelopeFontsError("fontconfig cannot start");
  FontSets fonts{FcConfigGetCurrent(), {}};
  for (FcSetName name : {FcSetSystem, FcSetApplication}) {
    if (FcFontSet* set = FcConfigGetFonts(fonts.config, name)) fonts.sets.push_back(set);
  }
  auto fixed = findAndLoad(fonts, PclFont::FixedPitch);
  auto proportional = findAndLoad(fonts, PclFont::Proportional);
  return std::unique_ptr<EnvelopeFonts>(
      new EnvelopeFonts(std::move(fixed), std::move(proportional)));
}

std::unique_ptr<EnvelopeFonts> EnvelopeFonts::findIn(const std::vector<std::string>& directories) {
  // The directories are scanned as they are, without fontconfig's caches, so nothing is
  // written anywhere.
  if (FcInit() != FcTrue) throw EnvelopeFontsError("fontconfig cannot start");
  FcFontSet* set = FcFontSetCreate();
  FcStrSet* subdirectories = FcStrSetCreate();
  struct Release {
    FcFontSet* set;
    FcStrSet* subdirectories;
    ~Release() {
      FcStrSetDestroy(subdirectories);
      FcFontSetDestroy(set);
    }
  } release{set, subdirectories};
  for (const std::string& directory : directories) {
    FcDirScan(set, subdirectories, nullptr, nullptr,
              reinterpret_cast<const FcChar8*>(directory.c_str()), FcTrue);
  }
  FontSets fonts{FcConfigGetCurrent(), {set}};
  auto fixed = findAndLoad(fonts, PclFont::FixedPitch);
  auto proportional = findAndLoad(fonts, PclFont::Proportional);
  return std::unique_ptr<EnvelopeFonts>(
      new EnvelopeFonts(std::move(fixed), std::move(proportional)));
}

const EnvelopeFonts::Face& EnvelopeFonts::face(PclFont font) const {
  return font == PclFont::Proportional ? *proportional_ : *fixed_;
}

int EnvelopeFonts::advance(PclFont font, std::uint8_t byte) const {
  return face(font).advances[byte];
}

const std::string& EnvelopeFonts::family(PclFont font) const { return face(font).family; }
double EnvelopeFonts::sizeAcross(PclFont font) const { return face(font).sizeAcross; }
double EnvelopeFonts::sizeDown(PclFont font) const { return face(font).sizeDown; }
const std::string& EnvelopeFonts::file(PclFont font) const { return face(font).file; }

// ---------------------------------------------------------------------------------------------

namespace {

void check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw SurfaceError(std::string(what) + ": " + cairo_status_to_string(status));
  }
}

// Draws in the face of `font` at its size from now on.
const EnvelopeFonts::Face& selectFace(cairo_t* cr, const EnvelopeFonts& fonts, PclFont font) {
  const EnvelopeFonts::Face& face = fonts.face(font);
  cairo_set_font_face(cr, face.cairo);
  cairo_matrix_t size;
  cairo_matrix_init_scale(&size, face.sizeAcross, face.sizeDown);
  cairo_set_font_matrix(cr, &size);
  return face;
}

// Draws the page's text in points from the top left corner, each byte at the x the renderer
// gave it, with its Unicode text attached so that readers of the PDF can extract it.
void drawPage(cairo_t* cr, const PrintedPage& page, const EnvelopeFonts& fonts) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, 0, 0, 0);

  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string utf8;
  for (const PlacedText& text : page.texts) {
    if (text.text.empty()) continue;
    const EnvelopeFonts::Face& face = selectFace(cr, fonts, text.font);

    const std::vector<double> positions = glyphPositions(text, fonts);
    glyphs.clear();
    clusters.clear();
    utf8.clear();
    for (std::size_t i = 0; i < text.text.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(text.text[i]);
      glyphs.push_back(cairo_glyph_t{face.glyphs[byte], positions[i] * 72.0, text.baseline * 72.0});
      const std::size_t before = utf8.size();
      appendUtf8(utf8, kCp437[byte]);
      clusters.push_back(cairo_text_cluster_t{static_cast<int>(utf8.size() - before), 1});
    }
    cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(),
                           static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
  }
  check(cairo_status(cr), "drawing the envelope");
}

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Destroys a drawing and its surface when the drawing is done, however it ends.
struct DrawingRelease {
  cairo_surface_t* surface;
  cairo_t* cr;
  ~DrawingRelease() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

// The test envelope's rules, filled, and its labels in the fixed-pitch font.
void drawTest(cairo_t* cr, const TestDrawing& drawing, const EnvelopeFonts& fonts) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const Rule& rule : drawing.rules) {
    cairo_rectangle(cr, rule.x * 72.0, rule.y * 72.0, rule.width * 72.0, rule.height * 72.0);
  }
  cairo_fill(cr);
  PrintedPage labels;
  for (const Label& label : drawing.labels) {
    labels.texts.push_back({label.text, PclFont::FixedPitch, label.x, label.baseline});
  }
  drawPage(cr, labels, fonts);
}

// The size of what a sheet is drawn on, in inches: the printer's portrait sheet where it is
// turned, the envelope's own page otherwise.
std::pair<double, double> sheetInches(const Sheet& sheet) {
  if (sheet.placement.turn == Turn::Printer) return {kEnvelopeWidthInches, kEnvelopeHeightInches};
  return {kEnvelopeHeightInches, kEnvelopeWidthInches};
}

// Draws a sheet in points from the top left corner of what it is drawn on: turned onto the
// printer's sheet as its placement says (landscape: the envelope's top along the sheet's left
// edge; reverse landscape: along its right edge), then moved.
void drawSheet(cairo_t* cr, const Sheet& sheet, const EnvelopeFonts& fonts) {
  cairo_save(cr);
  cairo_matrix_t turn;
  if (sheet.placement.turn == Turn::Landscape) {
    cairo_matrix_init(&turn, 0, -1, 1, 0, 0, kEnvelopeWidthPoints);
    cairo_transform(cr, &turn);
  } else if (sheet.placement.turn == Turn::ReverseLandscape) {
    cairo_matrix_init(&turn, 0, 1, -1, 0, kEnvelopeHeightPoints, 0);
    cairo_transform(cr, &turn);
  }
  cairo_translate(cr, sheet.placement.right * 72.0, sheet.placement.down * 72.0);
  if (sheet.page != nullptr) drawPage(cr, *sheet.page, fonts);
  if (sheet.test != nullptr) drawTest(cr, *sheet.test, fonts);
  cairo_restore(cr);
}

// The ink of a run of text: the glyphs' outlines at their places, in inches.
void addInk(cairo_t* cr, const PlacedText& text, const EnvelopeFonts& fonts,
            std::optional<InkBox>& box) {
  const EnvelopeFonts::Face& face = selectFace(cr, fonts, text.font);
  const std::vector<double> positions = glyphPositions(text, fonts);
  for (std::size_t i = 0; i < text.text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text.text[i]);
    cairo_glyph_t glyph{face.glyphs[byte], positions[i] * 72.0, text.baseline * 72.0};
    cairo_text_extents_t extents;
    cairo_glyph_extents(cr, &glyph, 1, &extents);
    if (extents.width <= 0 || extents.height <= 0) continue;  // a blank
    const InkBox ink{(glyph.x + extents.x_bearing) / 72.0, (glyph.y + extents.y_bearing) / 72.0,
                     (glyph.x + extents.x_bearing + extents.width) / 72.0,
                     (glyph.y + extents.y_bearing + extents.height) / 72.0};
    if (!box) {
      box = ink;
    } else {
      box = InkBox{std::min(box->left, ink.left), std::min(box->top, ink.top),
                   std::max(box->right, ink.right), std::max(box->bottom, ink.bottom)};
    }
  }
}

}  // namespace

std::optional<InkBox> inkBounds(const PrintedPage& page, const EnvelopeFonts& fonts) {
  // Measured on a surface of no size: only the fonts' metrics are asked for.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  const DrawingRelease release{surface, cr};
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  std::optional<InkBox> box;
  for (const PlacedText& text : page.texts) addInk(cr, text, fonts, box);
  check(cairo_status(cr), "measuring the envelope");
  return box;
}

std::string sheetsPdf(std::span<const Sheet> sheets, const EnvelopeFonts& fonts) {
  if (sheets.empty()) throw SurfaceError("a PDF needs at least one page");
  std::string out;
  const auto [firstWidth, firstHeight] = sheetInches(sheets.front());
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      appendToString, &out, firstWidth * 72.0, firstHeight * 72.0);
  cairo_t* cr = cairo_create(surface);
  const DrawingRelease release{surface, cr};
  check(cairo_surface_status(surface), "starting the PDF");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Envelope");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "kestrun");
  for (const Sheet& sheet : sheets) {
    const auto [width, height] = sheetInches(sheet);
    cairo_pdf_surface_set_size(surface, width * 72.0, height * 72.0);
    drawSheet(cr, sheet, fonts);
    cairo_show_page(cr);
  }
  check(cairo_status(cr), "writing the PDF");
  cairo_surface_finish(surface);
  check(cairo_surface_status(surface), "writing the PDF");
  return out;
}

std::string pdfDocument(std::span<const PrintedPage> pages, const EnvelopeFonts& fonts) {
  std::vector<Sheet> sheets;
  for (const PrintedPage& page : pages) sheets.push_back({&page, nullptr, {}});
  return sheetsPdf(sheets, fonts);
}

GreyImage rasterSheet(const Sheet& sheet, int dpiX, int dpiY, const EnvelopeFonts& fonts) {
  constexpr int kMaxDpi = 2400;
  if (dpiX < 1 || dpiX > kMaxDpi || dpiY < 1 || dpiY > kMaxDpi) {
    throw SurfaceError("no raster page at " + std::to_string(dpiX) + "x" + std::to_string(dpiY) +
                       " dpi: resolutions go from 1 to " + std::to_string(kMaxDpi));
  }
  const auto [widthInches, heightInches] = sheetInches(sheet);
  GreyImage image;
  image.width = static_cast<int>(std::lround(widthInches * dpiX));
  image.height = static_cast<int>(std::lround(heightInches * dpiY));

  // cairo draws the ink as an alpha mask straight into the image's own buffer, with rows of
  // its stride; grey is the mask's opposite, and the rows are then closed up to the width.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, image.width);
  const auto width = static_cast<std::size_t>(image.width);
  const auto height = static_cast<std::size_t>(image.height);
  image.pixels.assign(static_cast<std::size_t>(stride) * height, 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      image.pixels.data(), CAIRO_FORMAT_A8, image.width, image.height, stride);
  cairo_t* cr = cairo_create(surface);
  {
    const DrawingRelease release{surface, cr};
    check(cairo_surface_status(surface), "making the raster page");
    cairo_scale(cr, dpiX / 72.0, dpiY / 72.0);
    drawSheet(cr, sheet, fonts);
    cairo_surface_flush(surface);
  }
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * static_cast<std::size_t>(stride);
    std::uint8_t* out = image.pixels.data() + y * width;
    for (std::size_t x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(255 - row[x]);
  }
  image.pixels.resize(width * height);
  return image;
}

GreyImage rasterPage(const PrintedPage& page, int dpiX, int dpiY, const EnvelopeFonts& fonts) {
  return rasterSheet({&page, nullptr, {}}, dpiX, dpiY, fonts);
}

}  // namespace kestrun::platform
