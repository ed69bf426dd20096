// Converts an 8x14 or 8x16 console font (PSF 1 or 2, gzip'd, with a Unicode table) into the
// 256 glyphs of code page 437, written as a C++ source file that defines glyph8x14 or
// glyph8x16 (platform/font.h).
//
//   font_gen FONT.psf.gz OUTPUT.cpp
//
// Each byte is mapped to its Unicode code point through platform/cp437.h and takes the
// font's glyph for that code point. When the font lacks it, the first of these that the font
// has is taken:
//   1. a look-alike from kLookAlikes below (an accented letter becomes its base letter, a
//      pointer becomes a triangle, ...);
//   2. for the blanks (bytes 0, 32 and 255: space and no-break space) the space, else an
//      empty glyph;
//   3. the white square U+25A1, else a small box drawn here.
// Every fallback is noted beside its glyph in the generated file; the tool itself says
// nothing unless it fails.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace {

using kestrun::platform::kCp437;

// Rows from the top; bit 7 of a row is its leftmost pixel. 14 or 16 rows.
using Glyph = std::vector<std::uint8_t>;

struct Font {
  std::size_t height = 0;
  std::vector<Glyph> glyphs;
  std::map<char32_t, std::size_t> byCodePoint;  // the first glyph that names a code point
};

struct LookAlike {
  char32_t codePoint;
  std::initializer_list<char32_t> similar;
};

// Characters of code page 437 that a console font may lack, with similar characters in
// order of preference.
// clang-format off
const LookAlike kLookAlikes[] = {
    {0x25BA, {0x25B6, 0x25B8, 0x003E}},  // black right-pointing pointer
    {0x25C4, {0x25C0, 0x25C2, 0x003C}},  // black left-pointing pointer
    {0x25AC, {0x25AE, 0x25A0, 0x2588}},  // black rectangle
    {0x2593, {0x2592, 0x2591}},          // dark shade
    {0x2665, {0x2661, 0x25C6}},          // black heart
    {0x2663, {0x2667, 0x2660}},          // black club
    {0x2660, {0x2664, 0x2663}},          // black spade
    {0x25D8, {0x25D9, 0x2588}},          // inverse bullet
    {0x25CB, {0x25E6, 0x006F}},          // white circle
    {0x25D9, {0x25D8, 0x2588}},          // inverse white circle
    {0x266A, {0x266B}},                  // eighth note
    {0x266B, {0x266A}},                  // beamed eighth notes
    {0x2219, {0x00B7, 0x2022}},          // bullet operator
    {0x00B7, {0x2219, 0x2022}},          // middle dot
    {0x00DF, {0x03B2}},                  // sharp s
    {0x00B5, {0x03BC}},                  // micro sign
    {0x03A9, {0x2126}},                  // capital omega
    {0x03A3, {0x2211}},                  // capital sigma
    {0x03B5, {0x2208}},                  // small epsilon
    {0x20A7, {0x0050}},                  // peseta sign
    {0x2310, {0x00AC}},                  // reversed not sign
    {0x00C7, {0x0043}}, {0x00FC, {0x0075}}, {0x00E9, {0x0065}}, {0x00E2, {0x0061}},
    {0x00E4, {0x0061}}, {0x00E0, {0x0061}}, {0x00E5, {0x0061}}, {0x00E7, {0x0063}},
    {0x00EA, {0x0065}}, {0x00EB, {0x0065}}, {0x00E8, {0x0065}}, {0x00EF, {0x0069}},
    {0x00EE, {0x0069}}, {0x00EC, {0x0069}}, {0x00C4, {0x0041}}, {0x00C5, {0x0041}},
    {0x00C9, {0x0045}}, {0x00F4, {0x006F}}, {0x00F6, {0x006F}}, {0x00F2, {0x006F}},
    {0x00FB, {0x0075}}, {0x00F9, {0x0075}}, {0x00FF, {0x0079}}, {0x00D6, {0x004F}},
    {0x00DC, {0x0055}}, {0x00E1, {0x0061}}, {0x00ED, {0x0069}}, {0x00F3, {0x006F}},
    {0x00FA, {0x0075}}, {0x00F1, {0x006E}}, {0x00D1, {0x004E}},
};
// clang-format on

// A small box in the middle of the cell, for a character with nothing similar in the font.
Glyph smallBox(std::size_t height) {
  Glyph box(height, 0x00);
  const std::size_t top = height / 2 - 3;
  const std::size_t bottom = height / 2 + 3;
  for (std::size_t row = top; row <= bottom; ++row) box[row] = 0x42;
  box[top] = box[bottom] = 0x7E;
  return box;
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "font_gen: %s\n", message.c_str());
  std::exit(1);
}

std::vector<std::uint8_t> readGzip(const char* path) {
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) fail(std::string("cannot open ") + path);
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> buffer{};
  for (;;) {
    const int n = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      gzclose(file);
      fail(std::string("cannot read ") + path);
    }
    if (n == 0) break;
    data.insert(data.end(), buffer.begin(), buffer.begin() + n);
  }
  gzclose(file);
  return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// Decodes one UTF-8 sequence at `at`; advances `at`.
char32_t utf8(const std::vector<std::uint8_t>& d, std::size_t& at) {
  const std::uint8_t lead = d[at++];
  int extra = 0;
  char32_t cp = lead;
  if (lead >= 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else if (lead >= 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  }
  for (; extra > 0; --extra) {
    if (at >= d.size()) fail("truncated UTF-8 in the Unicode table");
    cp = (cp << 6) | (d[at++] & 0x3F);
  }
  return cp;
}

Font parse(const std::vector<std::uint8_t>& d) {
  Font font;
  std::size_t count = 0;
  std::size_t glyphBytes = 0;
  std::size_t glyphsAt = 0;
  bool psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const std::uint8_t mode = d[2];
    glyphBytes = d[3];
    count = (mode & 0x01) ? 512 : 256;
    if (!(mode & 0x06)) fail("the font has no Unicode table");
    glyphsAt = 4;
  } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
    psf2 = true;
    const std::uint32_t headerSize = le32(d, 8);
    const std::uint32_t flags = le32(d, 12);
    count = le32(d, 16);
    glyphBytes = le32(d, 20);
    const std::uint32_t height = le32(d, 24);
    const std::uint32_t width = le32(d, 28);
    if (width != 8 || (height != 14 && height != 16)) fail("the font is not 8x14 or 8x16");
    if (!(flags & 1)) fail("the font has no Unicode table");
    glyphsAt = headerSize;
  } else {
    fail("not a PSF font");
  }
  if (glyphBytes != 14 && glyphBytes != 16) fail("the font is not 8x14 or 8x16");
  font.height = glyphBytes;
  const std::size_t tableAt = glyphsAt + count * glyphBytes;
  if (tableAt > d.size()) fail("the font is truncated");
  for (std::size_t g = 0; g < count; ++g) {
    const auto at = d.begin() + static_cast<std::ptrdiff_t>(glyphsAt + g * glyphBytes);
    font.glyphs.emplace_back(at, at + static_cast<std::ptrdiff_t>(glyphBytes));
  }

  // The Unicode table: for each glyph its code points, then sequences (which name a glyph
  // only in combination and are skipped), then an end mark.
  std::size_t at = tableAt;
  for (std::size_t g = 0; g < count && at < d.size(); ++g) {
    bool inSequence = false;
    for (;;) {
      if (at >= d.size()) fail("the Unicode table is truncated");
      char32_t cp;
      if (psf2) {
        if (d[at] == 0xFF) {
          ++at;
          break;
        }
        if (d[at] == 0xFE) {
          ++at;
          inSequence = true;
          continue;
        }
        cp = utf8(d, at);
      } else {
        if (at + 1 >= d.size()) fail("the Unicode table is truncated");
        cp = static_cast<char32_t>(d[at] | d[at + 1] << 8);
        at += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) {
          inSequence = true;
          continue;
        }
      }
      if (!inSequence) font.byCodePoint.emplace(cp, g);
    }
  }
  return font;
}

std::string hex(char32_t cp) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fail("usage: font_gen FONT.psf.gz OUTPUT.cpp");
  const Font font = parse(readGzip(argv[1]));
  auto find = [&font](char32_t cp) -> std::optional<Glyph> {
    auto it = font.byCodePoint.find(cp);
    if (it == font.byCodePoint.end()) return std::nullopt;
    return font.glyphs[it->second];
  };

  const std::size_t height = font.height;
  const std::string size = "8x" + std::to_string(height);
  const std::string rowType = "std::array<std::uint8_t, " + std::to_string(height) + ">";
  std::ostringstream out;
  out << "// Generated by tools/font_gen.cpp from " << argv[1] << "; do not edit.\n\n"
      << "#include \"platform/font.h\"\n\n"
      << "namespace kestrun::platform {\n\nnamespace {\n\n"
      << "constexpr std::array<" << rowType << ", 256> kGlyphs{{\n";
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t cp = kCp437[byte];
    std::optional<Glyph> glyph = find(cp);
    std::string note = hex(cp);
    if (!glyph) {
      for (const LookAlike& entry : kLookAlikes) {
        if (entry.codePoint != cp) continue;
        for (char32_t similar : entry.similar) {
          if ((glyph = find(similar))) {
            note += " missing, shown as " + hex(similar);
            break;
          }
        }
      }
      if (!glyph && (cp == 0x0020 || cp == 0x00A0)) {
        glyph = find(0x0020);
        if (!glyph) glyph = Glyph(height, 0x00);
        note += " missing, shown blank";
      }
      if (!glyph) {
        glyph = find(0x25A1);
        if (!glyph) glyph = smallBox(height);
        note += " missing, shown as a small box";
      }
    }
    out << "    {{";
    for (std::size_t row = 0; row < height; ++row) {
      char text[8];
      std::snprintf(text, sizeof text, "0x%02X", (*glyph)[row]);
      out << text << (row + 1 < height ? ", " : "");
    }
    out << "}},  // " << byte << " " << note << "\n";
  }
  out << "}};\n\n}  // namespace\n\n"
      << "const " << rowType << "& glyph" << size
      << "(std::uint8_t byte) { return kGlyphs[byte]; }\n\n"
      << "}  // namespace kestrun::platform\n";

  // Written in one go so that a failed run leaves no half file behind for the build to use.
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.good()) fail("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) fail(std::string("cannot write ") + argv[2]);
  return 0;
}
