#include "envelope/pcl_fonts.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace kestrun {

namespace {

// clang-format off
#include "envelope/pcl_font_tables.inc"
// clang-format on

static_assert(kGlyphUnitsPerEm == kPclGlyphUnitsPerEm);

// The pitch of each family in 1/1000 em, as the printer's font headers give it (GhostPCL's
// resident font table, pcl/pl/plftable.c): the cell of the fixed-pitch faces, the space of the
// proportional ones. The order is the printer's font numbering, which breaks no tie here.
constexpr PclResidentFace kFaces[] = {
    {PclTypeface::Courier, kPclCourier, false, false, 0, 600, kCourierAdvances},
    {PclTypeface::CgTimes, kPclCgTimes, true, false, 0, 295, kCgTimesAdvances},
    {PclTypeface::CgTimes, kPclCgTimes, true, false, 3, 295, kCgTimesBoldAdvances},
    {PclTypeface::CgTimes, kPclCgTimes, true, true, 0, 295, kCgTimesItalicAdvances},
    {PclTypeface::CgTimes, kPclCgTimes, true, true, 3, 295, kCgTimesBoldItalicAdvances},
    {PclTypeface::Univers, kPclUnivers, true, false, 0, 332, kUniversAdvances},
    {PclTypeface::Univers, kPclUnivers, true, false, 3, 332, kUniversBoldAdvances},
    {PclTypeface::Univers, kPclUnivers, true, true, 0, 332, kUniversItalicAdvances},
    {PclTypeface::Univers, kPclUnivers, true, true, 3, 332, kUniversBoldItalicAdvances},
    {PclTypeface::Courier, kPclCourier, false, false, 3, 600, kCourierBoldAdvances},
    {PclTypeface::Courier, kPclCourier, false, true, 0, 600, kCourierItalicAdvances},
    {PclTypeface::Courier, kPclCourier, false, true, 3, 600, kCourierBoldItalicAdvances},
    {PclTypeface::LetterGothic, kPclLetterGothic, false, false, 0, 500, kLetterGothicAdvances},
    {PclTypeface::LetterGothic, kPclLetterGothic, false, false, 3, 500, kLetterGothicBoldAdvances},
    {PclTypeface::LetterGothic, kPclLetterGothic, false, true, 0, 500, kLetterGothicItalicAdvances},
};

constexpr PclSymbolSet kSymbolSets[] = {
    {pclSymbolSetId(10, 'U'), 2, kPc8Codes},           {pclSymbolSetId(12, 'U'), 2, kPc850Codes},
    {pclSymbolSetId(8, 'U'), 1, kRoman8Codes},         {pclSymbolSetId(0, 'N'), 1, kLatin1Codes},
    {pclSymbolSetId(19, 'U'), 2, kWindowsLatin1Codes}, {pclSymbolSetId(0, 'U'), 1, kAsciiCodes},
};
constexpr const PclSymbolSet& kRoman8 = kSymbolSets[2];

// How well a face matches a request, criterion by criterion in PCL's order of priority: the
// first criterion that differs decides.
struct Score {
  int spacing, style, weight, typeface, number;
  auto operator<=>(const Score&) const = default;
};

Score score(const PclFontRequest& request, const PclResidentFace& face) {
  Score s{};
  s.spacing = request.proportional == face.proportional ? 1 : 0;
  // The right style; else an upright face rather than another style.
  const std::uint32_t style = face.italic ? 1 : 0;
  s.style = (request.style & 31) == style ? 2 : (style == 0 && request.style != 0 ? 1 : 0);
  // The right weight; else the nearest beyond the one asked for (away from medium); else the
  // nearest short of it. A face of the wrong style gets no credit for its weight, so that an
  // upright bold face never wins over an italic one for a bold italic request.
  const int asked = request.weight;
  const int delta = asked - face.weight;
  if (s.style == 0) {
    s.weight = 0;
  } else if (asked >= 0) {
    s.weight = face.weight >= asked ? 21 + delta : 14 - delta;
  } else {
    s.weight = face.weight <= asked ? 21 - delta : 14 + delta;
  }
  // The typeface number exactly, or its family without the vendor's part.
  if (request.typeface == face.number) {
    s.typeface = 2;
  } else {
    s.typeface = (request.typeface & 0xFFF) == (face.number & 0xFFFu) ? 1 : 0;
  }
  s.number = -face.number;
  return s;
}

}  // namespace

int PclResidentFace::advance(char32_t glyph) const {
  const auto* end = std::end(kGlyphCodes);
  const auto* at = std::lower_bound(std::begin(kGlyphCodes), end, glyph);
  if (at == end || *at != glyph) return 0;
  return advances[at - std::begin(kGlyphCodes)];
}

const PclResidentFace& selectPclFace(const PclFontRequest& request) {
  const PclResidentFace* best = &kFaces[0];
  Score bestScore = score(request, *best);
  for (const PclResidentFace& face : kFaces) {
    const Score s = score(request, face);
    if (s > bestScore) {
      best = &face;
      bestScore = s;
    }
  }
  return *best;
}

bool PclSymbolSet::printable(std::uint8_t byte) const {
  if (mapType == 1) return (byte & 0x7F) >= 32;
  return !(byte == 0 || byte == 27 || (byte >= 7 && byte <= 15));
}

const PclSymbolSet& pclSymbolSet(std::uint16_t id) {
  for (const PclSymbolSet& set : kSymbolSets) {
    if (set.id == id) return set;
  }
  return kRoman8;
}

}  // namespace kestrun
