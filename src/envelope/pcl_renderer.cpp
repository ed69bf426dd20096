#include "envelope/pcl_renderer.h"

#include <algorithm>
#include <utility>

namespace kestrun {

namespace {

using Units = std::int64_t;

constexpr Units kUnitsPerInch = 7200;
constexpr Units kUnitsPerDot = kUnitsPerInch / kPclDotsPerInch;

constexpr Units inches(double value) { return static_cast<Units>(value * kUnitsPerInch + 0.5); }

// The logical page of a #10 envelope in landscape starts 0.20 in from either short edge; the
// default margins are its edges.
constexpr Units kLeftMargin = inches(0.20);
constexpr Units kRightMargin = inches(kEnvelopeWidthInches - 0.20);
// 6 lines per inch; the text area starts 0.5 in from the top, its first baseline three
// quarters of a line lower.
constexpr Units kLineSpacing = kUnitsPerInch / 6;
constexpr Units kFirstBaseline = inches(0.5) + kLineSpacing * 3 / 4;
// The text length is the page length less 1 in, in whole lines: 18 on this envelope. A line
// feed from the last of them skips the perforation to the first line of the next page.
constexpr int kTextLines =
    static_cast<int>((inches(kEnvelopeHeightInches) - inches(1.0)) / kLineSpacing);
static_assert(kTextLines == 18);

// Values of a command are held to the range that PCL defines for them.
constexpr std::int32_t kMaxValue = 32767;

constexpr std::uint8_t kEscape = 27;

bool isBlank(std::uint8_t b) { return b == ' ' || b == 255; }

}  // namespace

std::vector<double> glyphPositions(const PlacedText& text, const PclFontMetrics& metrics) {
  std::vector<double> positions;
  positions.reserve(text.text.size());
  Units x = static_cast<Units>(text.x * kUnitsPerInch + (text.x < 0 ? -0.5 : 0.5));
  for (char c : text.text) {
    positions.push_back(static_cast<double>(x) / kUnitsPerInch);
    x += std::max(0, metrics.advance(text.font, static_cast<std::uint8_t>(c))) * kUnitsPerDot;
  }
  return positions;
}

PclRenderer::PclRenderer(const PclFontMetrics& metrics) : metrics_(metrics), x_(kLeftMargin) {}

void PclRenderer::feed(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) parse(b);
}

void PclRenderer::feed(std::string_view bytes) {
  for (char c : bytes) parse(static_cast<std::uint8_t>(c));
}

void PclRenderer::endJob() {
  // No more data: a page with marks on it comes out as if ejected, and the next job starts on
  // the next page. An unmarked page stays, with the cursor where the job left it.
  if (!page_.texts.empty()) formFeed();
  pagesThisJob_ = 0;
}

std::vector<PrintedPage> PclRenderer::takePages() { return std::exchange(finished_, {}); }

// ---------------------------------------------------------------------------------------------
// Commands: ESC, then either one character 48 to 126 (ESC E), or a parameterized character
// 33 to 47, an optional group character 96 to 126, and values each ended by a parameter
// character: lower case (96 to 126) when another value of the same group follows, upper case
// (64 to 94) for the last. A byte that fits nowhere in that grammar ends the sequence and is
// then taken as data, so a stray ESC before a blank loses only the ESC.

void PclRenderer::parse(std::uint8_t b) {
  switch (state_) {
    case ParseState::Text:
      if (b < 32) {
        control(b);
      } else {
        printable(b);
      }
      return;
    case ParseState::Escape:
      if (b >= 33 && b <= 47) {
        parameterized_ = static_cast<char>(b);
        group_ = 0;
        state_ = ParseState::Parameterized;
      } else if (b >= 48 && b <= 126) {
        state_ = ParseState::Text;
        if (b == 'E') reset();
      } else {
        state_ = ParseState::Text;
        parse(b);
      }
      return;
    case ParseState::Parameterized:
      startValue();
      state_ = ParseState::Value;
      if (b >= 96 && b <= 126) {
        group_ = static_cast<char>(b);
        return;
      }
      parse(b);
      return;
    case ParseState::Value:
      if (b >= '0' && b <= '9') {
        digits_ = true;
        if (!fraction_) value_ = std::min(kMaxValue, value_ * 10 + (b - '0'));
      } else if ((b == '+' || b == '-') && !signed_ && !digits_ && !fraction_) {
        signed_ = true;
        negative_ = b == '-';
      } else if (b == '.' && !fraction_) {
        fraction_ = true;
      } else if (b >= 96 && b <= 126) {
        command(static_cast<char>(b - 32), true);
      } else if (b >= 64 && b <= 94) {
        state_ = ParseState::Text;
        command(static_cast<char>(b), false);
      } else {
        state_ = ParseState::Text;
        parse(b);
      }
      return;
    case ParseState::Data:
      if (--dataLeft_ == 0) state_ = afterData_;
      return;
  }
}

void PclRenderer::startValue() {
  value_ = 0;
  negative_ = false;
  signed_ = false;
  digits_ = false;
  fraction_ = false;
}

void PclRenderer::command(char final, bool combined) {
  const std::int32_t value = negative_ ? -value_ : value_;
  startValue();
  // Font selection by characteristics, primary "(s" or secondary ")s": the spacing picks the
  // font, 0 the fixed-pitch one and 1 the proportional one. Pitch, height, typeface and the
  // rest leave the choice as it is: only these two fonts are loaded.
  if ((parameterized_ == '(' || parameterized_ == ')') && group_ == 's' && final == 'P' &&
      (value == 0 || value == 1)) {
    (parameterized_ == '(' ? proportionalPrimary_ : proportionalSecondary_) = value == 1;
    return;
  }
  // Every other command is skipped; those that carry binary data (downloads, raster rows,
  // transparent print data) have their data skipped with them, so it never prints as text.
  const bool carriesData = final == 'W' ||
                           (parameterized_ == '*' && group_ == 'b' && final == 'V') ||
                           (parameterized_ == '&' && group_ == 'p' && final == 'X');
  if (carriesData && value > 0) {
    dataLeft_ = value;
    afterData_ = combined ? ParseState::Value : ParseState::Text;
    state_ = ParseState::Data;
  }
}

// ---------------------------------------------------------------------------------------------
// Control codes. Those a PCL printer has no use for (NUL among them) print nothing and take
// no room.

void PclRenderer::control(std::uint8_t b) {
  switch (b) {
    case kEscape:
      state_ = ParseState::Escape;
      return;
    case '\r':
      x_ = kLeftMargin;
      backspaces_ = 0;
      return;
    case '\n':
      lineFeed();
      return;
    case '\f':
      formFeed();
      return;
    case '\b':
      backspace();
      return;
    case '\t':
      tab();
      return;
    case 14:  // SO: the secondary font
      secondaryActive_ = true;
      return;
    case 15:  // SI: the primary font
      secondaryActive_ = false;
      return;
    default:
      return;
  }
}

PclFont PclRenderer::font() const {
  const bool proportional = secondaryActive_ ? proportionalSecondary_ : proportionalPrimary_;
  return proportional ? PclFont::Proportional : PclFont::FixedPitch;
}

PclRenderer::Units PclRenderer::advanceOf(PclFont font, std::uint8_t b) const {
  return std::max(0, metrics_.advance(font, b)) * kUnitsPerDot;
}

PclRenderer::Units PclRenderer::baseline() const { return kFirstBaseline + line_ * kLineSpacing; }

void PclRenderer::printable(std::uint8_t b) {
  const PclFont current = font();
  const Units width = advanceOf(current, b);
  Units at = x_;
  Units next = x_ + width;
  // After one backspace in a proportional font the byte is centred on the one stepped back
  // over, and the cursor then goes back to where the backspace found it.
  if (backspaces_ == 1 && centreOverstrike_) {
    at = overstrikeStart_ + (overstrikeWidth_ - width) / 2;
    next = overstrikeReturn_;
  }
  backspaces_ = 0;
  // End-of-line wrap is off: a byte that would cross the right margin is dropped whole, and
  // the cursor stays at the margin, so the rest of the line is cut off until the cursor moves
  // back. A byte that would start left of the logical page (a wide overstrike at the left
  // margin) is dropped too.
  if (at + width > kRightMargin || at < kLeftMargin) {
    x_ = at < kLeftMargin ? next : kRightMargin;
    runOpen_ = false;
    return;
  }
  x_ = next;
  lastAdvance_ = width;
  const bool extends = runOpen_ && at == runEnd_ && runFont_ == current;
  if (pageBytes_ >= kMaxBytesPerPage || (isBlank(b) && !extends)) {
    // A blank marks nothing: it only moves the cursor, unless it lies inside a run.
    if (!isBlank(b)) runOpen_ = false;
    return;
  }
  if (extends) {
    page_.texts.back().text.push_back(static_cast<char>(b));
  } else {
    page_.texts.push_back(PlacedText{std::string(1, static_cast<char>(b)), current,
                                     static_cast<double>(at) / kUnitsPerInch,
                                     static_cast<double>(baseline()) / kUnitsPerInch});
  }
  ++pageBytes_;
  runOpen_ = true;
  runEnd_ = at + width;
  runFont_ = current;
}

void PclRenderer::backspace() {
  // At the left margin a backspace does nothing. Otherwise it steps back the pitch of a
  // fixed-pitch font, or the width of the last byte printed (blanks too) in a proportional
  // one.
  if (x_ <= kLeftMargin) return;
  const bool proportional = font() == PclFont::Proportional;
  const Units step = proportional && lastAdvance_ > 0 ? lastAdvance_ : advanceOf(font(), ' ');
  if (backspaces_ == 0) {
    centreOverstrike_ = proportional;
    overstrikeStart_ = std::max(kLeftMargin, x_ - step);
    overstrikeWidth_ = step;
    overstrikeReturn_ = x_;
  }
  ++backspaces_;
  x_ = std::max(kLeftMargin, x_ - step);
}

void PclRenderer::tab() {
  // Tab stops every 8 columns of the font's pitch from the left margin, the last one at the
  // right margin.
  const Units stop = 8 * advanceOf(font(), ' ');
  if (stop == 0) return;
  backspaces_ = 0;
  x_ = std::min(kRightMargin, kLeftMargin + ((x_ - kLeftMargin) / stop + 1) * stop);
}

void PclRenderer::lineFeed() {
  // A line feed keeps the horizontal position. From the last line of the text length the
  // whole next line goes to the first line of the next page (perforation skip): nothing is
  // printed in the bottom margin.
  runOpen_ = false;
  backspaces_ = 0;
  if (++line_ < kTextLines) return;
  finishPage();
  line_ = 0;
}

void PclRenderer::formFeed() {
  // The next page, at the same horizontal position on its first line. A form feed on a page
  // with nothing marked on it gives no page: there is nothing to print, and a blank envelope
  // ejected would only be wasted.
  finishPage();
  line_ = 0;
  backspaces_ = 0;
}

void PclRenderer::reset() {
  // ESC E prints a partial page and returns to the factory settings: the cursor at the left
  // margin on the first line of a new page, both fonts the fixed-pitch one (standing in for
  // the printer's own default font, which no job of this program prints with on purpose).
  // The CR LF that follows it in every job moves the cursor down one line on that new page,
  // so the next job prints one line lower, as on the printer.
  finishPage();
  line_ = 0;
  x_ = kLeftMargin;
  proportionalPrimary_ = false;
  proportionalSecondary_ = false;
  secondaryActive_ = false;
  lastAdvance_ = 0;
  backspaces_ = 0;
}

void PclRenderer::finishPage() {
  runOpen_ = false;
  for (PlacedText& text : page_.texts) {
    while (!text.text.empty() && isBlank(static_cast<std::uint8_t>(text.text.back()))) {
      text.text.pop_back();
    }
  }
  if (!page_.texts.empty()) {
    if (pagesThisJob_ < kMaxPagesPerJob) {
      finished_.push_back(std::move(page_));
    } else {
      ++droppedPages_;
    }
    ++pagesThisJob_;
  }
  page_ = PrintedPage{};
  pageBytes_ = 0;
}

}  // namespace kestrun
