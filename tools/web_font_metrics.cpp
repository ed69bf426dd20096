// Writes the table of the browser's print fonts (src/platform/web/web_fonts.h): the two
// fonts of a folder as the native page surfaces choose and measure them, so that the
// browser's pages and `pdf:` pages in the same fonts agree.
// Usage: kestrun_web_font_metrics FONT-FOLDER SITE-FOLDER-NAME OUTPUT.cpp

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/printers/pages/page_surfaces.h"

namespace {

using kestrun::PclTypeface;
using kestrun::platform::EnvelopeFonts;

std::string face(const EnvelopeFonts& fonts, PclTypeface typeface, const std::string& name,
                 const std::string& siteFolder) {
  const std::string file =
      siteFolder + "/" + std::filesystem::path(fonts.file(typeface)).filename().string();
  char cell[32];
  std::snprintf(cell, sizeof cell, "%.17g",
                typeface == PclTypeface::LetterGothic ? fonts.cellEm(typeface) : 0.0);
  return "const WebFontFace " + name + "{\"" + fonts.family(typeface) + "\", \"" + file + "\", " +
         cell + "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: kestrun_web_font_metrics FONT-FOLDER SITE-FOLDER-NAME OUTPUT.cpp\n", stderr);
    return 2;
  }
  try {
    const auto fonts = EnvelopeFonts::findIn({argv[1]});
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << "// Made by kestrun_web_font_metrics from the fonts of the site: not to be edited.\n"
           "#include \"platform/web/web_fonts.h\"\n\n"
           "namespace kestrun::platform {\n\n"
        << face(*fonts, PclTypeface::LetterGothic, "kWebFixedPitchFace", argv[2])
        << face(*fonts, PclTypeface::CgTimes, "kWebProportionalFace", argv[2])
        << "\n}  // namespace kestrun::platform\n";
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrun_web_font_metrics: %s\n", error.what());
    return 1;
  }
  return 0;
}
