#include "platform/printers/pages/page_surfaces.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <utility>

#include "platform/utf8.h"

namespace kestrun::platform {

struct EnvelopeFonts::Face {
  std::string family;
  std::string file;
  FT_Face freeType = nullptr;  // released with `cairo`
  cairo_font_face_t* cairo = nullptr;
  // A monospaced face: the advance of its cells, in em; 0 for a proportional one.
  double cellEm = 0;

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
    if (cairo != nullptr) cairo_font_face_destroy(cairo);
  }

  unsigned glyph(char32_t code) const { return FT_Get_Char_Index(freeType, code); }
};

struct FontSets {
  FcConfig* config;
  std::vector<FcFontSet*> sets;
};

namespace {

struct Candidate {
  const char* family;
  const char* package;
};

// The families that draw each typeface, best first: faces of the same metrics where there are
// such (Times for CG Times, Courier, Helvetica for Univers), sans monospaced ones for Letter
// Gothic. Each package of the first group of the Debian package's font Depends holds a family
// of the three lists that have it in all four styles.
constexpr Candidate kCgTimesFaces[] = {
    {"Nimbus Roman", "fonts-urw-base35"},
    {"Liberation Serif", "fonts-liberation"},
    {"TeX Gyre Termes", "fonts-texgyre"},
};
constexpr Candidate kLetterGothicFaces[] = {
    {"DejaVu Sans Mono", "fonts-dejavu-core"},
    {"Liberation Mono", "fonts-liberation"},
};
constexpr Candidate kCourierFaces[] = {
    {"Nimbus Mono PS", "fonts-urw-base35"},
    {"Liberation Mono", "fonts-liberation"},
    {"TeX Gyre Cursor", "fonts-texgyre"},
};
constexpr Candidate kUniversFaces[] = {
    {"Nimbus Sans", "fonts-urw-base35"},
    {"Liberation Sans", "fonts-liberation"},
    {"TeX Gyre Heros", "fonts-texgyre"},
};

constexpr std::size_t styleIndex(PclTypeface typeface, bool bold, bool italic) {
  return static_cast<std::size_t>(typeface) * 4 + (bold ? 2 : 0) + (italic ? 1 : 0);
}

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

// A face of `family` in a weight and slant among the fonts, by its name: fontconfig's
// substitutes are not wanted here, since another family looks otherwise. Outline formats that
// cairo embeds as compact subsets come before Type 1 files.
std::optional<FontFile> findFamily(FontSets& fonts, const char* family, int weight, int slant,
                                   bool monospaced) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, slant);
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

void releaseFreeTypeFace(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// Loads the face, and measures the cells of a monospaced one.
std::unique_ptr<EnvelopeFonts::Face> loadFace(const FontFile& font, bool monospaced) {
  FT_Face ft = nullptr;
  if (FT_New_Face(freeType(), font.file.c_str(), font.index, &ft) != 0) {
    throw EnvelopeFontsError("cannot read the font file " + font.file);
  }
  auto face = std::make_unique<EnvelopeFonts::Face>();
  face->family = font.family;
  face->file = font.file;
  face->freeType = ft;
  if (monospaced) {
    FT_Fixed advance = 0;
    FT_Get_Advance(ft, FT_Get_Char_Index(ft, ' '), FT_LOAD_NO_SCALE, &advance);
    face->cellEm = ft->units_per_EM > 0 ? static_cast<double>(advance) / ft->units_per_EM : 0;
    if (face->cellEm <= 0) {
      FT_Done_Face(ft);
      throw EnvelopeFontsError("the font " + font.file + " has no width for a blank");
    }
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

// Finds the faces of each typeface in each style.
class FaceFinder {
 public:
  explicit FaceFinder(FontSets& fonts) : fonts_(fonts) {}

  // The faces of the first of the candidates that has an upright face; false when none has.
  // A style the family lacks is drawn with its upright face, or bold one, slanted for italic.
  template <std::size_t N>
  bool family(PclTypeface typeface, const Candidate (&candidates)[N]) {
    const bool monospaced = fixedPitchTypeface(typeface);
    for (const Candidate& candidate : candidates) {
      const EnvelopeFonts::Face* upright =
          face(candidate.family, FC_WEIGHT_REGULAR, false, monospaced);
      if (upright == nullptr) continue;
      const EnvelopeFonts::Face* bold = face(candidate.family, FC_WEIGHT_BOLD, false, monospaced);
      const EnvelopeFonts::Face* italic =
          face(candidate.family, FC_WEIGHT_REGULAR, true, monospaced);
      const EnvelopeFonts::Face* boldItalic =
          face(candidate.family, FC_WEIGHT_BOLD, true, monospaced);
      if (bold == nullptr) bold = upright;
      set(typeface, false, false, {upright, false});
      set(typeface, true, false, {bold, false});
      set(typeface, false, true, italic != nullptr ? Style{italic, false} : Style{upright, true});
      if (boldItalic != nullptr) {
        set(typeface, true, true, {boldItalic, false});
      } else if (bold != upright || italic == nullptr) {
        set(typeface, true, true, {bold, true});
      } else {
        set(typeface, true, true, {italic, false});
      }
      return true;
    }
    return false;
  }

  // A typeface drawn with another's faces.
  void borrow(PclTypeface typeface, PclTypeface from) {
    for (std::size_t style = 0; style < 4; ++style) {
      styles_[styleIndex(typeface, false, false) + style] =
          styles_[styleIndex(from, false, false) + style];
    }
  }

  std::vector<std::unique_ptr<EnvelopeFonts::Face>> faces;  // as found
  const std::array<EnvelopeFonts::Style, 16>& styles() const { return styles_; }

 private:
  using Style = EnvelopeFonts::Style;

  const EnvelopeFonts::Face* face(const char* family, int weight, bool italic, bool monospaced) {
    for (int slant : {italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN, FC_SLANT_OBLIQUE}) {
      const std::optional<FontFile> file = findFamily(fonts_, family, weight, slant, monospaced);
      if (!file) {
        if (!italic) break;
        continue;
      }
      for (const auto& known : faces) {
        if (known->file == file->file) return known.get();
      }
      faces.push_back(loadFace(*file, monospaced));
      return faces.back().get();
    }
    return nullptr;
  }

  void set(PclTypeface typeface, bool bold, bool italic, Style style) {
    styles_[styleIndex(typeface, bold, italic)] = style;
  }

  FontSets& fonts_;
  std::array<Style, 16> styles_{};
};

template <std::size_t N>
[[noreturn]] void missing(const Candidate (&candidates)[N], const char* what) {
  std::string tried;
  std::string packages;
  for (const Candidate& candidate : candidates) {
    tried += std::string(tried.empty() ? "" : ", ") + candidate.family;
    packages += std::string(packages.empty() ? "" : " or ") + candidate.package;
  }
  throw EnvelopeFontsError(std::string("no ") + what + " font for the envelope (looked for " +
                           tried + "); install " + packages);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

EnvelopeFonts::EnvelopeFonts(std::vector<std::unique_ptr<Face>> faces, std::array<Style, 16> styles)
    : faces_(std::move(faces)), styles_(styles) {}

EnvelopeFonts::~EnvelopeFonts() = default;

// The fixed-pitch font is looked for first, then the serif: without either no page is made.
std::unique_ptr<EnvelopeFonts> EnvelopeFonts::choose(FontSets& fonts) {
  FaceFinder finder(fonts);
  if (!finder.family(PclTypeface::LetterGothic, kLetterGothicFaces)) {
    missing(kLetterGothicFaces, "sans monospaced");
  }
  if (!finder.family(PclTypeface::CgTimes, kCgTimesFaces)) {
    missing(kCgTimesFaces, "Times-metric serif");
  }
  if (!finder.family(PclTypeface::Courier, kCourierFaces)) {
    finder.borrow(PclTypeface::Courier, PclTypeface::LetterGothic);
  }
  if (!finder.family(PclTypeface::Univers, kUniversFaces)) {
    finder.borrow(PclTypeface::Univers, PclTypeface::CgTimes);
  }
  return std::unique_ptr<EnvelopeFonts>(
      new EnvelopeFonts(std::move(finder.faces), finder.styles()));
}

std::unique_ptr<EnvelopeFonts> EnvelopeFonts::find() {
  if (FcInit() != FcTrue) throw EnvelopeFontsError("fontconfig cannot start");
  FontSets fonts{FcConfigGetCurrent(), {}};
  for (FcSetName name : {FcSetSystem, FcSetApplication}) {
    if (FcFontSet* set = FcConfigGetFonts(fonts.config, name)) fonts.sets.push_back(set);
  }
  return choose(fonts);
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
  return choose(fonts);
}

const EnvelopeFonts::Style& EnvelopeFonts::style(PclTypeface typeface, bool bold,
                                                 bool italic) const {
  return styles_[styleIndex(typeface, bold, italic)];
}

const EnvelopeFonts::Face& EnvelopeFonts::face(PclTypeface typeface, bool bold, bool italic) const {
  return *style(typeface, bold, italic).face;
}

const std::string& EnvelopeFonts::family(PclTypeface typeface, bool bold, bool italic) const {
  return face(typeface, bold, italic).family;
}

const std::string& EnvelopeFonts::file(PclTypeface typeface, bool bold, bool italic) const {
  return face(typeface, bold, italic).file;
}

double EnvelopeFonts::cellEm(PclTypeface typeface) const {
  return face(typeface, false, false).cellEm;
}

const EnvelopeFonts::Face* EnvelopeFonts::drawing(char32_t glyph, PclTypeface typeface, bool bold,
                                                  bool italic) const {
  const Face* own = style(typeface, bold, italic).face;
  if (own->glyph(glyph) != 0) return own;
  for (const auto& other : faces_) {
    if (other->glyph(glyph) != 0) return other.get();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------

namespace {

void check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw SurfaceError(std::string(what) + ": " + cairo_status_to_string(status));
  }
}

// The glyphs of one run drawn in one face, with their Unicode text attached so that readers
// of the PDF can extract it.
class GlyphBatch {
 public:
  void add(unsigned glyph, double x, char32_t code) {
    glyphs_.push_back(cairo_glyph_t{glyph, x, 0});
    const std::size_t before = utf8_.size();
    appendUtf8(utf8_, code);
    clusters_.push_back(cairo_text_cluster_t{static_cast<int>(utf8_.size() - before), 1});
  }

  void show(cairo_t* cr) {
    if (glyphs_.empty()) return;
    cairo_show_text_glyphs(cr, utf8_.data(), static_cast<int>(utf8_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(),
                           static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
    glyphs_.clear();
    clusters_.clear();
    utf8_.clear();
  }

 private:
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string utf8_;
};

// Sets the face and its size for a run: the em of the printed face down, and across either
// the same or, for a fixed-pitch one drawn with a monospaced face, what fills its cell.
void useFace(cairo_t* cr, const EnvelopeFonts::Face& face, const PrintFace& printed, bool slanted) {
  cairo_set_font_face(cr, face.cairo);
  const double down = printed.points;
  const double across =
      printed.cell > 0 && face.cellEm > 0 ? printed.cell * 72.0 / face.cellEm : printed.points;
  cairo_matrix_t size;
  cairo_matrix_init(&size, across, 0, slanted ? -kItalicSlant * down : 0, down, 0, 0);
  cairo_set_font_matrix(cr, &size);
}

// Draws the page in points from the top left corner: every glyph where the renderer put it,
// the underlines as filled rectangles.
void drawPage(cairo_t* cr, const PrintedPage& page, const EnvelopeFonts& fonts) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, 0, 0, 0);

  GlyphBatch batch;
  for (const PlacedText& text : page.texts) {
    const PrintFace& printed = text.face;
    const EnvelopeFonts::Style& style = fonts.style(printed.typeface, printed.bold, printed.italic);
    cairo_save(cr);
    cairo_translate(cr, text.x * 72.0, text.baseline * 72.0);
    cairo_rotate(cr, text.quarterTurns * std::numbers::pi / 2);
    const std::vector<double> offsets = glyphOffsets(text);
    const EnvelopeFonts::Face* current = nullptr;
    for (std::size_t i = 0; i < text.text.size(); ++i) {
      const char32_t code = text.text[i];
      const EnvelopeFonts::Face* face =
          code == U' ' ? style.face
                       : fonts.drawing(code, printed.typeface, printed.bold, printed.italic);
      if (face == nullptr) continue;  // no face has the glyph
      if (face != current) {
        batch.show(cr);
        useFace(cr, *face, printed, style.slanted);
        current = face;
      }
      batch.add(face->glyph(code), offsets[i] * 72.0, code);
    }
    batch.show(cr);
    cairo_restore(cr);
  }
  for (const PrintedRule& rule : page.rules) {
    cairo_rectangle(cr, rule.x * 72.0, rule.y * 72.0, rule.width * 72.0, rule.height * 72.0);
  }
  cairo_fill(cr);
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
  // Letter Gothic at 12 characters an inch, as the printer prints the return address.
  constexpr double kCell = 1 / 12.0;
  const PrintFace face{PclTypeface::LetterGothic, false, false, 12, kCell};
  PrintedPage labels;
  for (const Label& label : drawing.labels) {
    const std::u32string text(label.text.begin(), label.text.end());
    labels.texts.push_back(
        {text, std::vector<double>(text.size(), kCell), face, label.x, label.baseline, 0});
  }
  drawPage(cr, labels, fonts);
}

// Draws a sheet in points from the top left corner of what it is drawn on: moved, and turned
// onto the printer's sheet as its placement says.
void drawSheet(cairo_t* cr, const Sheet& sheet, const EnvelopeFonts& fonts) {
  cairo_save(cr);
  const SheetMatrix m = sheetMatrix(sheet.placement, 72.0);
  cairo_matrix_t placed;
  cairo_matrix_init(&placed, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
  cairo_transform(cr, &placed);
  if (sheet.page != nullptr) drawPage(cr, *sheet.page, fonts);
  if (sheet.test != nullptr) drawTest(cr, *sheet.test, fonts);
  cairo_restore(cr);
}

// Adds a box (in inches) to the ink.
void addBox(std::optional<InkBox>& box, const InkBox& ink) {
  if (!box) {
    box = ink;
  } else {
    box = InkBox{std::min(box->left, ink.left), std::min(box->top, ink.top),
                 std::max(box->right, ink.right), std::max(box->bottom, ink.bottom)};
  }
}

// The ink of a run of text: the glyphs' outlines at their places, turned with the run.
void addInk(cairo_t* cr, const PlacedText& text, const EnvelopeFonts& fonts,
            std::optional<InkBox>& box) {
  const PrintFace& printed = text.face;
  const EnvelopeFonts::Style& style = fonts.style(printed.typeface, printed.bold, printed.italic);
  const std::vector<double> offsets = glyphOffsets(text);
  const double angle = text.quarterTurns * std::numbers::pi / 2;
  const double cosine = std::round(std::cos(angle)), sine = std::round(std::sin(angle));
  for (std::size_t i = 0; i < text.text.size(); ++i) {
    const EnvelopeFonts::Face* face =
        fonts.drawing(text.text[i], printed.typeface, printed.bold, printed.italic);
    if (face == nullptr) continue;
    useFace(cr, *face, printed, style.slanted);
    cairo_glyph_t glyph{face->glyph(text.text[i]), offsets[i] * 72.0, 0};
    cairo_text_extents_t extents;
    cairo_glyph_extents(cr, &glyph, 1, &extents);
    if (extents.width <= 0 || extents.height <= 0) continue;  // a blank
    // The box along the run, turned about the run's origin onto the page.
    const double left = glyph.x + extents.x_bearing, right = left + extents.width;
    const double top = extents.y_bearing, bottom = top + extents.height;
    std::optional<InkBox> turned;
    for (const auto& [along, across] :
         {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}}) {
      const double x = text.x + (along * cosine - across * sine) / 72.0;
      const double y = text.baseline + (along * sine + across * cosine) / 72.0;
      addBox(turned, InkBox{x, y, x, y});
    }
    addBox(box, *turned);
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
  for (const PrintedRule& rule : page.rules) {
    addBox(box, InkBox{rule.x, rule.y, rule.x + rule.width, rule.y + rule.height});
  }
  check(cairo_status(cr), "measuring the envelope");
  return box;
}

std::string sheetsPdf(std::span<const Sheet> sheets, const EnvelopeFonts& fonts) {
  if (sheets.empty()) throw SurfaceError("a PDF needs at least one page");
  std::string out;
  const SheetSize first = sheetSize(sheets.front().placement.turn);
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      appendToString, &out, first.width * 72.0, first.height * 72.0);
  cairo_t* cr = cairo_create(surface);
  const DrawingRelease release{surface, cr};
  check(cairo_surface_status(surface), "starting the PDF");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, "Envelope");
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "kestrun");
  for (const Sheet& sheet : sheets) {
    const SheetSize size = sheetSize(sheet.placement.turn);
    cairo_pdf_surface_set_size(surface, size.width * 72.0, size.height * 72.0);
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
  const SheetSize inches = sheetSize(sheet.placement.turn);
  GreyImage image;
  image.width = static_cast<int>(std::lround(inches.width * dpiX));
  image.height = static_cast<int>(std::lround(inches.height * dpiY));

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
