#include "platform/web/print_page.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace kestrun::platform {

namespace {

// A length in points, to a thousandth (1/72000 in: well under the 1/7200 in of the layout).
std::string points(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

void appendEscaped(std::string& out, std::uint8_t byte) {
  switch (byte) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    default:
      appendUtf8(out, kCp437[byte]);
  }
}

void appendRun(std::string& out, const PlacedText& text, const PclFontMetrics& metrics) {
  if (text.text.empty()) return;
  const WebFontFace& face = webFace(text.font);
  // Squeezed across by a transform; the x of each byte is given in the squeezed units.
  const double across = face.sizeAcross / face.sizeDown;
  out += "<text class=\"";
  out += text.font == PclFont::Proportional ? "proportional" : "fixed-pitch";
  out += "\" font-size=\"" + points(face.sizeDown) + "\"";
  if (across != 1.0) out += " transform=\"scale(" + points(across) + " 1)\"";
  out += " y=\"" + points(text.baseline * 72.0) + "\" x=\"";
  const std::vector<double> positions = glyphPositions(text, metrics);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) out += ' ';
    out += points(positions[i] * 72.0 / across);
  }
  out += "\">";
  for (const char byte : text.text) appendEscaped(out, static_cast<std::uint8_t>(byte));
  out += "</text>";
}

}  // namespace

std::string printMarkup(std::span<const PrintedPage> pages, const PclFontMetrics& metrics) {
  std::string out;
  for (const PrintedPage& page : pages) {
    out += "<svg class=\"envelope\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           points(kEnvelopeWidthInches * 72.0) + " " + points(kEnvelopeHeightInches * 72.0) +
           "\">";
    for (const PlacedText& text : page.texts) appendRun(out, text, metrics);
    out += "</svg>";
  }
  return out;
}

}  // namespace kestrun::platform
