#include "envelope/pcl_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "envelope/pcl_parser.h"

namespace kestrun {

namespace {

// Positions in centipoints, 1/7200 in, as a PCL printer keeps them: every distance of its
// commands is a whole number of them.
using Units = std::int64_t;
constexpr Units kPerInch = 7200;
constexpr Units dots(Units n) { return n * kPerInch / 300; }

// The paper sizes of PCL 5 in 1/300 in, with the offset of the logical page from the paper's
// left edge in portrait and in landscape, as HP's manuals give them.
struct Paper {
  std::uint32_t code;  // of ESC & l # A
  Units width, height, portraitOffset, landscapeOffset;
};
constexpr Paper kPapers[] = {
    {1, dots(2175), dots(3150), dots(75), dots(60)},    // executive
    {2, dots(2550), dots(3300), dots(75), dots(60)},    // letter
    {3, dots(2550), dots(4200), dots(75), dots(60)},    // legal
    {6, dots(3300), dots(5100), dots(75), dots(60)},    // ledger
    {26, dots(2480), dots(3507), dots(71), dots(59)},   // A4
    {27, dots(3507), dots(4960), dots(71), dots(59)},   // A3
    {80, dots(1162), dots(2250), dots(75), dots(60)},   // Monarch
    {81, dots(1237), dots(2850), dots(75), dots(60)},   // #10
    {90, dots(1299), dots(2598), dots(71), dots(59)},   // DL
    {91, dots(1913), dots(2704), dots(71), dots(59)},   // C5
    {100, dots(2078), dots(2952), dots(71), dots(59)},  // B5
};
// The envelope in the printer: the paper every page is printed on.
constexpr const Paper& kEnvelope = kPapers[7];
constexpr int kLandscape = 1;

// The default text area: half an inch from the top and the bottom of the logical page.
constexpr Units kHalfInch = kPerInch / 2;
constexpr Units kDefaultVmi = kPerInch * 8 / 48;  // 6 lines an inch
constexpr Units kDefaultUnit = dots(1);
constexpr Units kNoHmi = -1;  // worked out from the font when next needed
// An underline is 0.01 in thick; a fixed one lies 5/300 in below the baseline.
constexpr Units kUnderlineThickness = kPerInch / 100;
constexpr Units kFixedUnderline = dots(5);
constexpr std::size_t kCursorStackDepth = 20;

// A value above 32767 for the commands that hold it to that. (HP's manual has other commands
// refuse values out of their range; the printers take them all the same, as GhostPCL, tested
// against them, does.)
PclValue heldTo32767(PclValue value) {
  if (!value.negative && value.integer > 32767) value = PclValue{32767, 0, false, false, true};
  return value;
}

constexpr int key(char kind, char group, char letter) {
  return (kind << 16) | (group << 8) | letter;
}

// A point of the paper on the envelope in reading position, from its top left corner: every
// paper lies in the printer with its top left corner where the envelope's is, and the
// envelope's long edge is across in reading position.
std::pair<double, double> onEnvelope(std::pair<double, double> paper) {
  return {static_cast<double>(kEnvelope.height) - paper.second, paper.first};
}

}  // namespace

std::vector<double> glyphOffsets(const PlacedText& text) {
  std::vector<double> offsets;
  offsets.reserve(text.advances.size());
  double along = 0;
  for (double advance : text.advances) {
    offsets.push_back(along);
    along += advance;
  }
  return offsets;
}

// The printer: its settings, the cursor on the logical page, and the page being printed.
// Horizontal and vertical moves, margins and page ends follow the rules of PCL 5 (the
// technical reference manual's, and HP's printers' where those differ from it, as GhostPCL,
// a PCL 5 reference interpreter, documents them).
class PclRenderer::Printer : public PclParser::Handler {
 public:
  Printer() : parser_(*this) { reset(); }

  void feed(std::uint8_t byte) { parser_.parse(byte); }

  // No more data: a page with marks on it comes out as a form feed would eject it, and the
  // next job starts at the top of the next page.
  void endJob() {
    textRun_ = false;
    if (marked_) formFeed();
    pagesThisJob_ = 0;
  }

  std::vector<PrintedPage> takePages() { return std::exchange(finished_, {}); }

  void character(std::uint8_t byte, bool literal) override;
  void transparent(std::span<const std::uint8_t> bytes) override;
  void control(std::uint8_t byte) override;
  void displayLineEnd() override {
    textRun_ = false;
    carriageReturn();
    lineFeed();
  }
  void escape(char letter) override;
  void command(char kind, char group, char letter, const PclValue& value) override;

 private:
  struct Font {
    PclFontRequest request;
    const PclResidentFace* face = nullptr;  // selected when first needed
  };

  // Characters.
  void startText();
  void print(std::uint8_t byte, bool literal);

  // Fonts.
  Font& font();
  void fontCommand(int set, char group, char letter, const PclValue& value);
  void changed(int set);
  Units hmi();
  double em(const Font& font) const;
  PrintFace printFace(const Font& font) const;
  Units proportionalWidth(const Font& font, int advance) const;

  // Moves.
  void setX(Units x, bool relative, bool useMargins);
  void setY(Units y, bool relative, bool useMargins, bool byRow, bool byRowCommand);
  void moveX(const PclValue& value, double unit, bool truncate);
  void moveY(const PclValue& value, double unit, bool byRow, bool truncate);
  Units firstLine() const { return 3 * vmi_ / 4; }
  Units homeY() const { return top_ + firstLine(); }
  bool atHome() const { return x_ == left_ && y_ == homeY(); }
  void home();
  void carriageReturn();
  void lineFeed();
  void formFeed();
  void backspace();
  void tab();
  void setVmi(Units vmi);

  // The page.
  void reset();
  void newPageSize(const Paper& paper);
  void resetMargins();
  Units defaultLength(Units top) const;
  void setOrientation(int orientation);
  void setPageSize(std::uint32_t code);
  void endPage(bool always);
  void place(char32_t glyph, double at, Units width, const Font& font);
  void placeBlank(double at, Units width, const Font& font);
  std::pair<double, double> onPaper(double x, double y) const;
  std::pair<double, double> printedArea() const;
  bool roomForMark();

  // Underline.
  void breakUnderline() {
    if (underline_) drawUnderline();
  }
  void continueUnderline() {
    if (underline_) underlineStart_ = {x_, y_};
  }
  void drawUnderline();

  PclParser parser_;

  std::array<Font, 2> fonts_;
  int selected_ = 0;  // 0 primary, 1 secondary (SO)
  Units hmi_ = kNoHmi;
  Units vmi_ = kDefaultVmi;
  Units unit_ = kDefaultUnit;
  int lineTermination_ = 0;
  bool wrap_ = false;
  bool perforationSkip_ = true;
  bool lastWasBackspace_ = false;
  Units lastWidth_ = kPerInch / 10;  // of the last character, for a backspace

  // Text comes in runs: a character, and the bytes from 32 to 127 straight after it (or the
  // bytes of transparent print data). The right margin counts for a run that starts left of
  // it; once the margin stops a run, the rest of the run is lost.
  bool textRun_ = false;
  bool useRight_ = true;
  bool stopped_ = false;

  // The logical page on its paper, and the text area in it.
  const Paper* paper_ = &kEnvelope;
  int orientation_ = kLandscape;
  Units offset_ = 0;
  Units pageWidth_ = 0, pageHeight_ = 0;
  Units left_ = 0, right_ = 0, top_ = 0, length_ = 0;

  // The cursor.
  Units x_ = 0, y_ = 0;
  bool cursorMoved_ = false;
  std::vector<std::pair<Units, Units>> cursorStack_;

  bool underline_ = false;
  bool floating_ = false;
  std::pair<Units, Units> underlineStart_;
  double underlinePosition_ = 0;

  // The page being printed, and the run its next glyph may extend.
  PrintedPage page_;
  bool marked_ = false;
  std::size_t marks_ = 0;
  bool runOpen_ = false;
  double runEnd_ = 0;
  Units runY_ = 0;
  PrintFace runFace_;

  std::vector<PrintedPage> finished_;
  std::size_t pagesThisJob_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Fonts.

PclRenderer::Printer::Font& PclRenderer::Printer::font() {
  Font& current = fonts_[static_cast<std::size_t>(selected_)];
  if (current.face == nullptr) current.face = &selectPclFace(current.request);
  return current;
}

void PclRenderer::Printer::changed(int set) {
  fonts_[static_cast<std::size_t>(set)].face = nullptr;
  if (set == selected_) hmi_ = kNoHmi;
}

// The size of the em in centipoints: the height asked for in a proportional font; in a
// fixed-pitch one, what makes its cell the pitch asked for.
double PclRenderer::Printer::em(const Font& font) const {
  if (font.face->proportional) return font.request.heightQuarters * 25.0;
  return font.request.pitch * 1000.0 / font.face->pitch;
}

// The face as a run of glyphs is printed in: a fixed-pitch one fills cells of the pitch asked
// for.
PrintFace PclRenderer::Printer::printFace(const Font& font) const {
  return PrintFace{font.face->typeface, font.face->weight > 0, font.face->italic, em(font) / 100,
                   font.face->proportional ? 0.0 : font.request.pitch / kPerInch};
}

// A proportional character moves the cursor by its advance at the font's height, the height
// and then the advance each rounded to the unit of measure.
Units PclRenderer::Printer::proportionalWidth(const Font& font, int advance) const {
  const double unit = static_cast<double>(unit_);
  const double size = std::floor(em(font) / unit + 0.5) * unit;
  const double width = static_cast<double>(advance) / kPclGlyphUnitsPerEm * size;
  return static_cast<Units>(std::floor(width / unit + 0.5)) * unit_;
}

// The horizontal motion index: the cell of a fixed-pitch font, the space of a proportional
// one (its pitch at the font's height), rounded to the unit of measure; or as set by ESC & k H
// until the font changes.
Units PclRenderer::Printer::hmi() {
  if (hmi_ != kNoHmi) return hmi_;
  const Font& current = font();
  const Units cell =
      current.face->proportional
          ? static_cast<Units>(current.face->pitch / 10.0 * current.request.heightQuarters / 4)
          : static_cast<Units>(current.request.pitch);
  const Units rounded = cell + unit_ / 2;
  hmi_ = rounded - rounded % unit_;
  return hmi_;
}

void PclRenderer::Printer::fontCommand(int set, char group, char letter, const PclValue& value) {
  PclFontRequest& request = fonts_[static_cast<std::size_t>(set)].request;
  if (group == 0 && letter == '@') {
    // ESC ( 3 @: the default font.
    if (value.whole() != 3) return;
    request = PclFontRequest{};
    request.typeface = kPclCourier & 0xFFF;
  } else if (group == 0 && letter != 'X') {
    // ESC ( # letter: the symbol set. (ESC ( # X selects a downloaded font by its number:
    // there are none.)
    if (value.integer > 1023) return;
    request.symbolSet = pclSymbolSetId(static_cast<int>(value.integer), letter);
  } else if (group == 's' && letter == 'P') {
    if (value.integer > 1) return;
    request.proportional = value.integer == 1;
  } else if (group == 's' && letter == 'H') {
    const double pitch = 7200.0 / std::max(0.1, value.number());
    if (pitch > 65535) return;
    request.pitch = std::max(1.0, std::floor(pitch));
  } else if (group == 's' && letter == 'V') {
    request.heightQuarters = static_cast<int>(std::clamp(value.number(), 0.25, 999.75) * 4 + 0.5);
  } else if (group == 's' && letter == 'S') {
    request.style = heldTo32767(value).magnitude();
  } else if (group == 's' && letter == 'B') {
    request.weight = static_cast<int>(std::clamp<long long>(value.whole(), -7, 7));
  } else if (group == 's' && letter == 'T') {
    request.typeface = value.magnitude();
  } else {
    return;
  }
  changed(set);
}

// ---------------------------------------------------------------------------------------------
// Characters.

void PclRenderer::Printer::character(std::uint8_t byte, bool literal) {
  if (literal || !textRun_ || byte < 32 || byte > 127) startText();
  print(byte, literal);
  textRun_ = !literal;
}

void PclRenderer::Printer::transparent(std::span<const std::uint8_t> bytes) {
  startText();
  for (std::uint8_t byte : bytes) print(byte, true);
  textRun_ = false;
}

void PclRenderer::Printer::startText() {
  useRight_ = x_ <= right_;
  stopped_ = false;
  // A floating underline lies a fifth of the largest em below the baseline.
  if (underline_ && floating_) underlinePosition_ = std::max(underlinePosition_, em(font()) / 5);
}

void PclRenderer::Printer::print(std::uint8_t byte, bool literal) {
  if (stopped_) return;
  const Font& current = font();
  const PclSymbolSet& symbols = pclSymbolSet(current.request.symbolSet);
  // A byte of the symbol set prints its glyph; one without a glyph, in the set or in the face,
  // is a blank; one that the set makes a control prints nothing and moves nothing.
  char32_t glyph = 0;
  bool blank = false;
  if (literal || symbols.printable(byte)) {
    const char16_t code = symbols.codes[byte];
    if (code == kPclNoGlyph || code == u' ' || current.face->advance(code) == 0) {
      blank = true;
    } else {
      glyph = code;
    }
  }
  Units width = 0;
  if (glyph != 0 && current.request.proportional) {
    width = proportionalWidth(current, current.face->advance(glyph));
  } else if (glyph != 0 || blank) {
    width = hmi();
  }

  // The right margin, unless the byte overstrikes the one before a backspace. With wrap on, a
  // byte that would cross it starts a new line first. With wrap off, a byte that starts left
  // of it prints whole, and the cursor then stops at the margin: the rest of the run is lost,
  // and so is the text after it until the cursor moves back. Past the right margin, the edge
  // of the logical page does the same.
  if (!lastWasBackspace_) {
    if (wrap_) {
      if ((useRight_ && x_ + width > right_) || x_ + width > pageWidth_) {
        carriageReturn();
        lineFeed();
        useRight_ = true;
      }
    } else if (useRight_ && x_ == right_) {
      lastWidth_ = width;
      stopped_ = true;
      return;
    } else if (x_ >= pageWidth_) {
      x_ = pageWidth_;
      lastWidth_ = width;
      stopped_ = true;
      return;
    }
  }

  // After a backspace the byte is centred on the one before, and the cursor goes back to where
  // the backspace found it.
  double at = static_cast<double>(x_);
  if (lastWasBackspace_) {
    at = lastWidth_ > pageWidth_ ? 0 : at + static_cast<double>(lastWidth_ - width) / 2;
  }
  if (glyph != 0) {
    place(glyph, at, width, current);
  } else if (blank) {
    placeBlank(at, width, current);
  }
  if (lastWasBackspace_) {
    x_ += lastWidth_;
    lastWasBackspace_ = false;
  } else {
    x_ += width;
  }
  if (!wrap_) {
    if (useRight_ && x_ > right_) {
      x_ = right_;
      stopped_ = true;
    } else if (x_ >= pageWidth_) {
      x_ = pageWidth_;
      stopped_ = true;
    }
  }
  lastWidth_ = width;
}

// Where a point of the logical page lies on the paper, portrait, in centipoints from its top
// left corner: the logical page turns with the orientation, a quarter turn for landscape.
std::pair<double, double> PclRenderer::Printer::onPaper(double x, double y) const {
  const double along = static_cast<double>(offset_) + x;
  const auto width = static_cast<double>(paper_->width);
  const auto height = static_cast<double>(paper_->height);
  double paperX = 0, paperY = 0;
  switch (orientation_) {
    case 0:
      paperX = along, paperY = y;
      break;
    case 1:
      paperX = y, paperY = height - along;
      break;
    case 2:
      paperX = width - along, paperY = height - y;
      break;
    default:
      paperX = width - y, paperY = along;
      break;
  }
  return {paperX, paperY};
}

// What the printer prints on, in paper coordinates: the paper it lays out, as far as the
// envelope reaches.
std::pair<double, double> PclRenderer::Printer::printedArea() const {
  return {static_cast<double>(std::min(kEnvelope.width, paper_->width)),
          static_cast<double>(std::min(kEnvelope.height, paper_->height))};
}

bool PclRenderer::Printer::roomForMark() {
  if (marks_ >= kMaxMarksPerPage) return false;
  ++marks_;
  return true;
}

void PclRenderer::Printer::place(char32_t glyph, double at, Units width, const Font& font) {
  // A glyph marks the page that the printer lays out when it starts left of and above the
  // paper's far edges and ends right of and below its near ones (on the paper, portrait),
  // reaching as far as the face's own advance: HP's printers do not count a glyph that runs
  // off the paper's top or left edge. What is off the envelope loaded prints nowhere.
  const double size = em(font);
  const std::pair<double, double> paper = onPaper(at, static_cast<double>(y_));
  const std::pair<double, double> end =
      onPaper(at + font.face->advance(glyph) * size / kPclGlyphUnitsPerEm, static_cast<double>(y_));
  if (end.first >= 0 && end.second >= 0 && paper.first < static_cast<double>(paper_->width) &&
      paper.second < static_cast<double>(paper_->height)) {
    marked_ = true;
  }
  // A glyph can show where its origin is no further off what the printer prints on than the
  // size of its em.
  const auto [across, down] = printedArea();
  if (paper.first <= -size || paper.first >= across + size || paper.second <= -size ||
      paper.second >= down + size) {
    runOpen_ = false;
    return;
  }
  const auto [x, y] = onEnvelope(paper);
  const PrintFace face = printFace(font);
  const bool extends = runOpen_ && at == runEnd_ && y_ == runY_ && face == runFace_;
  if (!roomForMark()) {
    runOpen_ = false;
    return;
  }
  const double advance = static_cast<double>(width) / kPerInch;
  if (extends) {
    page_.texts.back().text.push_back(glyph);
    page_.texts.back().advances.push_back(advance);
  } else {
    page_.texts.push_back(PlacedText{std::u32string(1, glyph),
                                     {advance},
                                     face,
                                     x / kPerInch,
                                     y / kPerInch,
                                     (5 - orientation_) % 4});
  }
  runOpen_ = true;
  runEnd_ = at + static_cast<double>(width);
  runY_ = y_;
  runFace_ = face;
}

// A blank marks nothing: it only moves the cursor, and joins the run it continues.
void PclRenderer::Printer::placeBlank(double at, Units width, const Font& font) {
  if (!runOpen_ || at != runEnd_ || y_ != runY_ || !(printFace(font) == runFace_)) {
    runOpen_ = false;
    return;
  }
  if (!roomForMark()) {
    runOpen_ = false;
    return;
  }
  page_.texts.back().text.push_back(U' ');
  page_.texts.back().advances.push_back(static_cast<double>(width) / kPerInch);
  runEnd_ = at + static_cast<double>(width);
}

// ---------------------------------------------------------------------------------------------
// Moves. Absolute horizontal positions count from the left edge of the logical page, and stop
// at its edges; the margins hold only tabs, backspaces and characters, and only a move that
// would cross one. A move to the left ends an underline's stretch.

void PclRenderer::Printer::setX(Units x, bool relative, bool useMargins) {
  const Units old = x_;
  if (relative) x += x_;
  if (useMargins) {
    if (old >= left_ && x < left_) {
      x = left_;
    } else if (old <= right_ && x > right_) {
      x = right_;
    }
  }
  x = std::clamp<Units>(x, 0, pageWidth_);
  if (x < old) {
    breakUnderline();
    x_ = x;
    continueUnderline();
  } else {
    x_ = x;
  }
}

// Absolute vertical positions count from the top margin, by rows from the first line (three
// quarters of a line below it). A relative move by rows (a line feed among them) that passes
// the bottom of the text area, or of the logical page without perforation skip, ejects the
// page and goes on that many rows down the next one; any other move stops at the edge of the
// logical page.
void PclRenderer::Printer::setY(Units y, bool relative, bool useMargins, bool byRow,
                                bool byRowCommand) {
  const Units limit = pageHeight_;
  if (relative && byRowCommand) {
    // A relative move by rows goes at most to the bottom of the next page.
    const Units most = 2 * limit - y_;
    if (y >= most) y = most + homeY();
  }
  if (relative) {
    y += y_;
  } else {
    y += byRow ? homeY() : top_;
  }
  breakUnderline();
  const Units bottom = useMargins ? top_ + length_ : limit;
  if (y < 0) {
    y_ = 0;
  } else if (y <= bottom) {
    y_ = y;
  } else if (!(byRow && relative)) {
    y_ = std::min(y, limit);
  } else {
    Units from = y_;
    while (y > bottom) {
      endPage(true);
      y -= from <= bottom ? bottom : from;
      from = useMargins ? homeY() : firstLine();
      if (vmi_ == 0 || y <= vmi_) {
        y = from;
        break;
      }
      y += from - 1 - ((y - 1) % vmi_);
    }
    y_ = y;
  }
  continueUnderline();
}

// ESC & a C / H, ESC * p X: by columns, decipoints or units; relative with a sign.
void PclRenderer::Printer::moveX(const PclValue& value, double unit, bool truncate) {
  const double amount = truncate ? std::floor(value.number()) : value.number();
  cursorMoved_ = true;
  setX(static_cast<Units>(amount * unit), value.sign, false);
}

void PclRenderer::Printer::moveY(const PclValue& value, double unit, bool byRow, bool truncate) {
  const double amount = truncate ? std::floor(value.number()) : value.number();
  cursorMoved_ = true;
  setY(static_cast<Units>(amount * unit), value.sign, false, byRow, byRow);
}

void PclRenderer::Printer::home() {
  setX(left_, false, false);
  setY(0, false, false, true, false);
}

void PclRenderer::Printer::carriageReturn() {
  breakUnderline();
  setX(left_, false, false);
  continueUnderline();
  cursorMoved_ = true;
}

void PclRenderer::Printer::lineFeed() {
  cursorMoved_ = true;
  setY(vmi_, true, perforationSkip_, true, false);
}

void PclRenderer::Printer::formFeed() {
  endPage(true);
  setY(0, false, false, true, false);
}

void PclRenderer::Printer::backspace() {
  lastWasBackspace_ = true;
  cursorMoved_ = true;
  setX(-lastWidth_, true, true);
}

// Tab stops every 8 HMI from the left margin; left of the margin, a tab goes to it.
void PclRenderer::Printer::tab() {
  Units distance = x_ - left_;
  if (distance < 0) {
    distance = -distance;
  } else {
    const Units stop = 8 * hmi();
    distance = stop > 0 ? stop - distance % stop : 0;
  }
  cursorMoved_ = true;
  setX(distance, true, true);
}

// A new line spacing; with the cursor still at home, home moves with it.
void PclRenderer::Printer::setVmi(Units vmi) {
  const bool home = atHome();
  if (vmi <= pageHeight_) vmi_ = vmi;
  if (home) this->home();
}

// ---------------------------------------------------------------------------------------------
// Control codes and commands.

void PclRenderer::Printer::control(std::uint8_t byte) {
  textRun_ = false;
  switch (byte) {
    case '\r':
      carriageReturn();
      if ((lineTermination_ & 1) != 0) lineFeed();
      return;
    case '\n':
      if ((lineTermination_ & 2) != 0) carriageReturn();
      lineFeed();
      return;
    case '\f':
      if ((lineTermination_ & 2) != 0) carriageReturn();
      formFeed();
      return;
    case '\b':
      backspace();
      return;
    case '\t':
      tab();
      return;
    case 14:  // SO: the secondary font
      selected_ = 1;
      changed(1);
      return;
    case 15:  // SI: the primary font
      selected_ = 0;
      changed(0);
      return;
    default:
      return;
  }
}

void PclRenderer::Printer::escape(char letter) {
  textRun_ = false;
  switch (letter) {
    case 'E':
      endPage(false);
      reset();
      return;
    case '9':  // the horizontal margins back to the page's edges
      left_ = 0;
      right_ = pageWidth_;
      return;
    case '=':  // half a line feed
      cursorMoved_ = true;
      setY(vmi_ / 2, true, perforationSkip_, true, false);
      return;
    default:
      return;
  }
}

void PclRenderer::Printer::command(char kind, char group, char letter, const PclValue& value) {
  textRun_ = false;
  if (kind == '(' || kind == ')') {
    fontCommand(kind == '(' ? 0 : 1, group, letter, value);
    return;
  }
  switch (key(kind, group, letter)) {
    case key('&', 'k', 'S'): {  // pitch mode: 10, 16.67 or 12 characters an inch
      const double pitches[] = {10.0, 0, 16.67, 0, 12.0};
      const long long mode = value.whole();
      if (mode < 0 || mode > 4 || pitches[mode] == 0) return;
      for (int set : {0, 1}) {
        fonts_[static_cast<std::size_t>(set)].request.pitch = std::floor(7200.0 / pitches[mode]);
        changed(set);
      }
      return;
    }
    case key('&', 'k', 'H'):  // HMI in 1/120 in
      hmi_ = static_cast<Units>(std::fabs(heldTo32767(value).number()) * 60 + 0.5);
      return;
    case key('&', 'l', 'C'):  // VMI in 1/48 in
      setVmi(static_cast<Units>(std::fabs(value.number()) * kPerInch / 48 + 0.5));
      return;
    case key('&', 'l', 'D'): {  // lines an inch: those that divide 48; 0 is 12
      const std::uint32_t lines = value.integer == 0 ? 12 : value.integer;
      if (48 % lines == 0) setVmi(kPerInch / lines);
      return;
    }
    case key('&', 'k', 'G'):  // line termination: CR and LF, FF as CR LF, CR FF
      if (value.integer <= 3) lineTermination_ = static_cast<int>(value.integer);
      return;
    case key('&', 'u', 'D'): {  // units an inch of ESC * p, a divisor of 7200
      const auto asked = static_cast<Units>(value.whole());
      Units units = std::clamp<Units>(asked, 96, kPerInch);
      if (kPerInch % units != 0) {
        constexpr Units kDivisors[] = {96,  100, 120,  144,  150,  160,  180,  200, 225,
                                       240, 288, 300,  360,  400,  450,  480,  600, 720,
                                       800, 900, 1200, 1440, 1800, 2400, 3600, 7200};
        const Units* above = std::upper_bound(std::begin(kDivisors), std::end(kDivisors), units);
        const Units low = *(above - 1), high = *above;
        units = static_cast<double>(high - units) / static_cast<double>(high) <
                        static_cast<double>(units - low) / static_cast<double>(low)
                    ? high
                    : low;
      }
      unit_ = kPerInch / units;
      return;
    }
    case key('&', 'a', 'C'):  // columns of HMI
      moveX(value, static_cast<double>(hmi()), false);
      return;
    case key('&', 'a', 'H'):  // decipoints
      moveX(value, 10, false);
      return;
    case key('*', 'p', 'X'):  // units
      moveX(value, static_cast<double>(unit_), true);
      return;
    case key('&', 'a', 'R'):  // rows of VMI
      moveY(heldTo32767(value), static_cast<double>(vmi_), true, false);
      return;
    case key('&', 'a', 'V'):  // decipoints
      moveY(value, 10, false, false);
      return;
    case key('*', 'p', 'Y'):  // units
      moveY(value, static_cast<double>(unit_), false, true);
      return;
    case key('&', 'f', 'S'):  // push (0) and pop (1) the cursor
      if (value.integer == 0 && cursorStack_.size() < kCursorStackDepth) {
        cursorStack_.emplace_back(x_, y_);
      } else if (value.integer == 1 && !cursorStack_.empty()) {
        const auto [x, y] = cursorStack_.back();
        cursorStack_.pop_back();
        setX(x, false, false);
        setY(y - top_, false, false, false, false);
      }
      return;
    case key('&', 'a', 'L'): {  // left margin, in columns of HMI
      const Units margin = static_cast<Units>(value.integer) * hmi();
      if (underline_ && margin > underlineStart_.first) underlineStart_.first = margin;
      if (margin < right_) {
        left_ = margin;
        if (x_ < margin) setX(margin, false, false);
      }
      return;
    }
    case key('&', 'a', 'M'): {  // right margin: the right edge of that column
      const Units margin = std::min(static_cast<Units>(value.integer + 1) * hmi(), pageWidth_);
      if (margin > left_) {
        right_ = margin;
        if (x_ > margin) setX(margin, false, false);
      }
      return;
    }
    case key('&', 'l', 'E'): {  // top margin, in lines; the text length follows
      const Units margin = static_cast<Units>(value.integer) * vmi_;
      if (vmi_ == 0 || margin > pageHeight_) return;
      top_ = margin;
      length_ = defaultLength(margin);
      if (!marked_ && !cursorMoved_) setY(0, false, false, true, false);
      return;
    }
    case key('&', 'l', 'F'): {  // text length, in lines; 0 is down to half an inch above
      Units length = static_cast<Units>(value.integer) * vmi_;
      if (length == 0) {
        length = pageHeight_ - top_ - kHalfInch;
        if (length < 0) length += kHalfInch;
      }
      if (length >= 0 && top_ + length <= pageHeight_) length_ = length;
      return;
    }
    case key('&', 'l', 'L'):  // perforation skip
      if (value.integer <= 1) perforationSkip_ = value.integer == 1;
      return;
    case key('&', 's', 'C'):  // end-of-line wrap: 0 on, 1 off
      if (value.integer <= 1) wrap_ = value.integer == 0;
      return;
    case key('&', 'l', 'O'):  // orientation
      if (value.integer <= 3) setOrientation(static_cast<int>(value.integer));
      return;
    case key('&', 'l', 'A'):  // page size
      setPageSize(value.integer);
      return;
    case key('&', 'd', 'D'):  // underline: 0 or 1 fixed, 3 floating
      if (underline_) return;
      if (value.whole() == 0 || value.whole() == 1) {
        floating_ = false;
        underlinePosition_ = static_cast<double>(kFixedUnderline);
      } else if (value.whole() == 3) {
        floating_ = true;
        underlinePosition_ = 0;
      } else {
        return;
      }
      underline_ = true;
      underlineStart_ = {x_, y_};
      return;
    case key('&', 'd', '@'):  // underline off, drawing what is pending
      if (underline_) {
        drawUnderline();
        underline_ = false;
      }
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------------------------
// The page.

// The printer's defaults: the factory settings, with the envelope in landscape.
void PclRenderer::Printer::reset() {
  fonts_ = {};
  selected_ = 0;
  hmi_ = kNoHmi;
  vmi_ = kDefaultVmi;
  unit_ = kDefaultUnit;
  lineTermination_ = 0;
  wrap_ = false;
  perforationSkip_ = true;
  lastWasBackspace_ = false;
  lastWidth_ = kPerInch / 10;
  underline_ = false;
  cursorStack_.clear();
  orientation_ = kLandscape;
  newPageSize(kEnvelope);
}

void PclRenderer::Printer::resetMargins() {
  left_ = 0;
  right_ = pageWidth_;
  top_ = pageHeight_ > kHalfInch ? kHalfInch : 0;
  length_ = defaultLength(top_);
}

// The text length that a top margin leaves: down to half an inch above the page's end, or to
// its end when less is left.
Units PclRenderer::Printer::defaultLength(Units top) const {
  const Units rest = pageHeight_ - top;
  return rest > kHalfInch ? rest - kHalfInch : rest;
}

// The logical page of a paper size in the orientation: as wide as the paper less an offset at
// either side, the margins at its edges, the cursor at home. Another size of paper starts on a
// clean page.
void PclRenderer::Printer::newPageSize(const Paper& paper) {
  if (&paper != paper_) {
    page_ = PrintedPage{};
    marks_ = 0;
    runOpen_ = false;
  }
  paper_ = &paper;
  const bool landscape = (orientation_ & 1) != 0;
  offset_ = landscape ? paper.landscapeOffset : paper.portraitOffset;
  pageWidth_ = (landscape ? paper.height : paper.width) - 2 * offset_;
  pageHeight_ = landscape ? paper.width : paper.height;
  resetMargins();
  underline_ = false;
  home();
  cursorMoved_ = false;
}

// A new orientation prints the page and starts a new one, with the default line spacing and
// the HMI of the font.
void PclRenderer::Printer::setOrientation(int orientation) {
  if (orientation == orientation_) return;
  endPage(false);
  const bool moved = cursorMoved_;
  orientation_ = orientation;
  newPageSize(*paper_);
  cursorMoved_ = moved;
  hmi_ = kNoHmi;
  vmi_ = kDefaultVmi;
}

// A page size prints the page, whatever the size; a size the printer knows then lays out the
// logical page for it, on the envelope it has loaded.
void PclRenderer::Printer::setPageSize(std::uint32_t code) {
  endPage(false);
  home();
  for (const Paper& paper : kPapers) {
    if (paper.code == code) {
      endPage(false);
      newPageSize(paper);
      return;
    }
  }
}

// Ends the page: always (a form feed, a line feed past the end), or only when something is
// printed on it.
void PclRenderer::Printer::endPage(bool always) {
  breakUnderline();
  if (!always && !marked_) return;
  runOpen_ = false;
  for (PlacedText& text : page_.texts) {
    while (text.text.size() > 1 && text.text.back() == U' ') {
      text.text.pop_back();
      text.advances.pop_back();
    }
  }
  if (pagesThisJob_ < kMaxPagesPerJob) finished_.push_back(std::move(page_));
  ++pagesThisJob_;
  page_ = PrintedPage{};
  marked_ = false;
  marks_ = 0;
  continueUnderline();
}

// An underline from where its stretch began to the cursor, at the height of the stretch's
// start.
void PclRenderer::Printer::drawUnderline() {
  if (underlineStart_.first != x_) {
    const double y = static_cast<double>(underlineStart_.second) + underlinePosition_;
    const double half = kUnderlineThickness / 2.0;
    const auto [x0, y0] = onPaper(static_cast<double>(underlineStart_.first), y - half);
    const auto [x1, y1] = onPaper(static_cast<double>(x_), y + half);
    const auto [across, down] = printedArea();
    const double left = std::max(0.0, std::min(x0, x1));
    const double top = std::max(0.0, std::min(y0, y1));
    const double right = std::min(across, std::max(x0, x1));
    const double bottom = std::min(down, std::max(y0, y1));
    if (right > left && bottom > top && roomForMark()) {
      // On the envelope in reading position, the paper's bottom left corner is at the top left.
      const auto [x, y] = onEnvelope({left, bottom});
      page_.rules.push_back(PrintedRule{x / kPerInch, y / kPerInch, (bottom - top) / kPerInch,
                                        (right - left) / kPerInch});
    }
  }
  underlineStart_ = {x_, y_};
  underlinePosition_ = floating_ ? 0 : static_cast<double>(kFixedUnderline);
}

// ---------------------------------------------------------------------------------------------

PclRenderer::PclRenderer() : printer_(std::make_unique<Printer>()) {}
PclRenderer::~PclRenderer() = default;

void PclRenderer::feed(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) printer_->feed(b);
}

void PclRenderer::feed(std::string_view bytes) {
  for (char c : bytes) printer_->feed(static_cast<std::uint8_t>(c));
}

void PclRenderer::endJob() { printer_->endJob(); }

std::vector<PrintedPage> PclRenderer::takePages() { return printer_->takePages(); }

}  // namespace kestrun
