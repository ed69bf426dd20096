// Writes the table of the browser's print fonts (src/platform/web/web_fonts.h): the two
// fonts of a folder chosen and measured as the native page surfaces choose and measure
// them, so that the browser's pages and `pdf:` pages in the same fonts agree.
// Usage: kestrun_web_font_metrics FONT-FOLDER SITE-FOLDER-NAME OUTPUT.cpp

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/printers/pages/page_surfaces.h"

namespace {

using kestrun::PclFont;
using kestrun::platform::EnvelopeFonts;

std::string face(const EnvelopeFonts& fonts, PclFont font, const std::string& name,
                 const std::string& siteFolder) {
  const std::string file =
      siteFolder + "/" + std::filesystem::path(fonts.file(font)).filename().string();
  char sizes[96];
  std::snprintf(sizes, sizeof sizes, "%.17g, %.17g", fonts.sizeAcross(font),
                fonts.sizeDown(font));
  std::string text = "const WebFontFace " + name + "{\"" + fonts.family(font) + "\", \"" + file +
                     "\", " + sizes + ", {";
  for (int byte = 0; byte < 256; ++byte) {
    text += (byte % 16 == 0 ? "\n    " : " ") +
            std::to_string(fonts.advance(font, static_cast<std::uint8_t>(byte))) + ",";
  }
  return text + "\n}};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: kestrun_web_font_metrics FONT-FOLDER SITE-FOLDER-NAME OUTPUT.cpp\n",
               stderr);
    return 2;
  }
  try {
    const auto fonts = EnvelopeFonts::findIn({argv[1]});
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << "// Made by kestrun_web_font_metrics from the fonts of the site: not to be edited.\n"
           "#include \"platform/web/web_fonts.h\"\n\n"
           "namespace kestrun::platform {\n\n"
        << face(*fonts, PclFont::FixedPitch, "kWebFixedPitchFace", argv[2])
        << face(*fonts, PclFont::Proportional, "kWebProportionalFace", argv[2])
        << "\n}  // namespace kestrun::platform\n";
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrun_web_font_metrics: %s\n", error.what());
    return 1;
  }
  return 0;
}
