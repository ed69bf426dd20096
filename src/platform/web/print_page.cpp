/*
 * Builds SVG text for laid-out pages by appending to one string, one svg element per page. The
 * opening tag is made once, as sheet size and matrix depend only on the placement, and each page
 * then adds its text runs and after them its rules. Lengths come in as inches and go out times 72,
 * in points, the unit of the viewBox.
 */
#include "platform/web/print_page.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/utf8.h"

namespace kestrun::platform {

namespace {

// The slant of an upright face drawn as italic, as an angle: 11.31 degrees.
const double kSlantDegrees = std::atan(kItalicSlant) * 180.0 / std::numbers::pi;

// A length in points, to a thousandth (1/72000 in: well under the 1/7200 in of the layout).
std::string points(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// Covers the three characters that matter in element content. Quotes pass unchanged, so this does
// not suit an attribute value.
void appendEscaped(std::string& out, char32_t glyph) {
  switch (glyph) {
    case U'&':
      out += "&amp;";
      return;
    case U'<':
      out += "&lt;";
      return;
    case U'>':
      out += "&gt;";
      return;
    default:
      appendUtf8(out, glyph);
  }
}

void appendRun(std::string& out, const PlacedText& text) {
  if (text.text.empty()) return;
  const PrintFace& face = text.face;
  const WebFontFace& web = webFace(face.typeface);
  // A fixed-pitch face is squeezed across to the printer's cells; the x of each glyph is given
  // in the squeezed units, from the run's origin.
  const double across =
      face.cell > 0 && web.cellEm > 0 ? face.cell * 72.0 / (web.cellEm * face.points) : 1.0;
  out += "<text class=\"";
  out += fixedPitchTypeface(face.typeface) ? "fixed-pitch" : "proportional";
  out += "\" font-size=\"" + points(face.points) + "\" transform=\"translate(" +
         points(text.x * 72.0) + " " + points(text.baseline * 72.0) + ")";
  // SVG applies a transform list from right to left: a glyph is scaled, then slanted, then turned,
  // and moved to the run's origin last. Another order would slant or turn it about the wrong
  // point.
  if (text.quarterTurns != 0) out += " rotate(" + std::to_string(text.quarterTurns * 90) + ")";
  // The angle is negative because y grows downward: what stands above the baseline then leans to
  // the right.
  if (face.italic) out += " skewX(-" + points(kSlantDegrees) + ")";
  if (across != 1.0) out += " scale(" + points(across) + " 1)";
  out += "\" y=\"0\" x=\"";
  const std::vector<double> offsets = glyphOffsets(text);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    if (i > 0) out += ' ';
    // Dividing undoes the scale for positions. With a cell of 0.1 in, 0.6 em and 15 points, across
    // is 7.2 / 9 = 0.8; an offset of 0.1 in is written as 9.000 and lands at 7.2 points.
    out += points(offsets[i] * 72.0 / across);
  }
  out += "\">";
  for (const char32_t glyph : text.text) appendEscaped(out, glyph);
  out += "</text>";
}

void appendRule(std::string& out, const PrintedRule& rule) {
  out += "<rect x=\"" + points(rule.x * 72.0) + "\" y=\"" + points(rule.y * 72.0) + "\" width=\"" +
         points(rule.width * 72.0) + "\" height=\"" + points(rule.height * 72.0) + "\"/>";
}

}  // namespace

std::string printMarkup(std::span<const PrintedPage> pages, const PagePlacement& placement) {
  const SheetSize sheet = sheetSize(placement.turn);
  const SheetMatrix m = sheetMatrix(placement, 72.0);
  // SVG's matrix() takes its values column by column, hence xx, yx, xy, yy and then the shift.
  const std::string open =
      "<svg class=\"envelope\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      points(sheet.width) + "in\" height=\"" + points(sheet.height) + "in\" viewBox=\"0 0 " +
      points(sheet.width * 72.0) + " " + points(sheet.height * 72.0) + "\"><g transform=\"matrix(" +
      points(m.xx) + " " + points(m.yx) + " " + points(m.xy) + " " + points(m.yy) + " " +
      points(m.x0) + " " + points(m.y0) + ")\">";
  std::string out;
  for (const PrintedPage& page : pages) {
    out += open;
    for (const PlacedText& text : page.texts) appendRun(out, text);
    for (const PrintedRule& rule : page.rules) appendRule(out, rule);
    out += "</g></svg>";
  }
  return out;
}

}  // namespace kestrun::platform
