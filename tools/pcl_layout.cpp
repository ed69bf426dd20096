// Prints where the virtual PCL printer puts every glyph of a PCL stream: one line a glyph,
// "page x y code face advance", page from 1, x and y the glyph's origin in 1/300 in from the
// top left corner of the envelope in reading position, code its Unicode code point in hex,
// face the family with b for bold and i for italic and the size in points, advance how far it
// moves the cursor in 1/300 in; then one line a rule (underline), "page rule x y width height".
// Used by tools/compare_gpcl6.py.
//
//   pcl_layout FILE     (the stream of one job; - for standard input)

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "envelope/pcl_renderer.h"

namespace {

const char* familyName(kestrun::PclTypeface typeface) {
  switch (typeface) {
    case kestrun::PclTypeface::Courier:
      return "Courier";
    case kestrun::PclTypeface::CgTimes:
      return "CGTimes";
    case kestrun::PclTypeface::LetterGothic:
      return "LetterGothic";
    case kestrun::PclTypeface::Univers:
      return "Univers";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pcl_layout FILE\n");
    return 2;
  }
  std::string stream;
  if (std::string(argv[1]) == "-") {
    stream.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "pcl_layout: cannot read %s\n", argv[1]);
      return 1;
    }
    stream.assign(std::istreambuf_iterator<char>(in), {});
  }
  kestrun::PclRenderer renderer;
  renderer.feed(stream);
  renderer.endJob();
  int number = 0;
  for (const kestrun::PrintedPage& page : renderer.takePages()) {
    ++number;
    std::printf("page %d\n", number);
    for (const kestrun::PlacedText& text : page.texts) {
      const std::vector<double> offsets = kestrun::glyphOffsets(text);
      const double angle = text.quarterTurns * M_PI / 2;
      for (std::size_t i = 0; i < text.text.size(); ++i) {
        if (text.text[i] == U' ') continue;
        const double x = text.x + offsets[i] * std::cos(angle);
        const double y = text.baseline + offsets[i] * std::sin(angle);
        std::printf("%d %.2f %.2f %04X %s%s%s%g %.2f\n", number, x * 300, y * 300,
                    static_cast<unsigned>(text.text[i]), familyName(text.face.typeface),
                    text.face.bold ? "b" : "", text.face.italic ? "i" : "", text.face.points,
                    text.advances[i] * 300);
      }
    }
    for (const kestrun::PrintedRule& rule : page.rules) {
      std::printf("%d rule %.2f %.2f %.2f %.2f\n", number, rule.x * 300, rule.y * 300,
                  rule.width * 300, rule.height * 300);
    }
  }
  return 0;
}
