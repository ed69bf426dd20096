#pragma once

// The virtual PCL printer's resident fonts and symbol sets: the face that a font selection
// gets, which glyph a byte prints as, and how wide each glyph is.
//
// Names (namespace kestrun), in the static library kestrun_pcl:
//   PclTypeface        the four resident families: Courier, CG Times, Letter Gothic, Univers
//   PclResidentFace    one face of them, with what the selection weighs and its widths
//   PclFontRequest     a font selection's characteristics (primary or secondary)
//   selectPclFace      the face that a request selects, by PCL 5's priorities
//   PclSymbolSet       a symbol set: the glyph of each byte, and which bytes are controls
//   pclSymbolSet       the symbol set of a PCL id (Roman-8 for one the printer lacks)
//   PclResidentFace::advance  a glyph's advance in font units, 0 where the face has none
//
// The families are those of a PCL 5 printer's resident set that text selects in practice: CG
// Times and Univers (proportional, four faces each), Courier (four) and Letter Gothic (three),
// both fixed pitch and scalable to any pitch. A request for another typeface, weight or style
// gets the nearest of these by the same priorities: a printer with more resident fonts may pick
// another family there.

#include <cstdint>
#include <span>

namespace kestrun {

enum class PclTypeface : std::uint8_t { Courier, CgTimes, LetterGothic, Univers };

// The typefaces whose every character has the same advance.
constexpr bool fixedPitchTypeface(PclTypeface typeface) {
  return typeface == PclTypeface::Courier || typeface == PclTypeface::LetterGothic;
}

struct PclResidentFace {
  PclTypeface typeface;
  std::uint16_t number;  // the PCL typeface number
  bool proportional;
  bool italic;          // style 1; 0 (upright) otherwise
  std::int8_t weight;   // stroke weight: 0 medium, 3 bold
  std::uint16_t pitch;  // in 1/1000 em: the advance of a fixed-pitch face, the default HMI
                        // (the space) of a proportional one
  const std::uint16_t* advances;  // one for each of the symbol sets' code points

  // The advance of `glyph` in font units (kPclGlyphUnitsPerEm to the em); 0 without a glyph.
  int advance(char32_t glyph) const;
};

inline constexpr int kPclGlyphUnitsPerEm = 2048;

// Typeface numbers, as PCL gives them.
inline constexpr std::uint16_t kPclCourier = 4099;
inline constexpr std::uint16_t kPclCgTimes = 4101;
inline constexpr std::uint16_t kPclLetterGothic = 4102;
inline constexpr std::uint16_t kPclUnivers = 4148;

// A symbol set's id: its number times 32 plus its letter less 64 (10U is 341).
constexpr std::uint16_t pclSymbolSetId(int number, char letter) {
  return static_cast<std::uint16_t>(number * 32 + letter - 64);
}
inline constexpr std::uint16_t kPclPc8 = pclSymbolSetId(10, 'U');

struct PclFontRequest {
  std::uint16_t symbolSet = kPclPc8;
  bool proportional = false;
  double pitch = 720;       // fixed pitch: centipoints (1/7200 in) a character
  int heightQuarters = 48;  // proportional: the height in quarter points
  std::uint32_t style = 0;  // posture in the low bits: 1 italic
  int weight = 0;           // -7 to 7
  std::uint32_t typeface = kPclCourier;
  bool operator==(const PclFontRequest&) const = default;
};

// PCL 5 weighs spacing first, then pitch and height (every resident face is scalable, so
// they never tell two apart), style, stroke weight and typeface; of faces still equal, the one
// with the lowest typeface number.
const PclResidentFace& selectPclFace(const PclFontRequest& request);

inline constexpr char16_t kPclNoGlyph = 0xFFFF;

struct PclSymbolSet {
  std::uint16_t id;
  // 1: bytes 0 to 31 and 128 to 159 print nothing; 2: only the printer's own control codes
  // (0, 7 to 15 and 27) print nothing.
  int mapType;
  const char16_t* codes;  // the glyph of each byte as a Unicode code point, or kPclNoGlyph

  // Whether `byte` prints at all, outside transparent data and display functions.
  bool printable(std::uint8_t byte) const;
};

// The symbol set of `id`; for one that the printer lacks, Roman-8, as HP printers do.
const PclSymbolSet& pclSymbolSet(std::uint16_t id);

}  // namespace kestrun
