#include "platform/printers/test_envelope.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "envelope/pcl_renderer.h"

namespace kestrun::platform {

namespace {

constexpr double kWidth = kEnvelopeWidthInches;    // 9.5
constexpr double kHeight = kEnvelopeHeightInches;  // 4.125
constexpr double kLine = 0.01;                     // 3 dots at 300 dpi
constexpr double kMillimetre = 1 / 25.4;
constexpr double kCharacter = 1 / 12.0;  // of the fixed-pitch font
// Where a PCL printer's logical page starts: nothing left of it prints.
constexpr double kPclOrigin = 0.2;

class Drawing {
 public:
  void rule(double x, double y, double width, double height) {
    drawing_.rules.push_back({x, y, width, height});
  }
  void label(std::string text, double x, double baseline) {
    drawing_.labels.push_back({std::move(text), x, baseline});
  }
  // A label centred on x.
  void centred(const std::string& text, double x, double baseline) {
    label(text, x - static_cast<double>(text.size()) * kCharacter / 2, baseline);
  }

  // A triangle of rules, one line thick each, pointing from its base at `base` to its tip at
  // `tip` along one axis, `width` across at the base.
  void head(double across, double base, double tip, double width, bool vertical) {
    const int steps = static_cast<int>(std::lround(std::fabs(tip - base) / kLine));
    for (int i = 0; i < steps; ++i) {
      const double at = base + (tip - base) * i / steps;
      const double w = width * (steps - i) / steps;
      const double from = std::min(at, at + (tip > base ? kLine : -kLine));
      if (vertical) {
        rule(across - w / 2, from, w, kLine);
      } else {
        rule(from, across - w / 2, kLine, w);
      }
    }
  }
  // An arrow from (x0, y0) to its tip at (x1, y1), along one axis.
  void arrow(double x0, double y0, double x1, double y1) {
    constexpr double kHead = 0.15;
    if (x0 == x1) {
      const double base = y1 + (y0 > y1 ? kHead : -kHead);
      rule(x0 - kLine, std::min(y0, base), 2 * kLine, std::fabs(base - y0));
      head(x0, base, y1, 0.16, true);
    } else {
      const double base = x1 + (x0 > x1 ? kHead : -kHead);
      rule(std::min(x0, base), y0 - kLine, std::fabs(base - x0), 2 * kLine);
      head(y0, base, x1, 0.16, false);
    }
  }
  // A cross whose arms meet at (x, y), with a label beside it.
  void cross(double x, double y, const std::string& text) {
    rule(x - 0.15, y - kLine / 2, 0.3, kLine);
    rule(x - kLine / 2, y - 0.2, kLine, 0.3);
    label(text, x + 0.06, y - 0.04);
  }

  TestDrawing take() { return std::move(drawing_); }

 private:
  TestDrawing drawing_;
};

// How long a ruler's tick is: the longest at every tenth tick, a middle one at every fifth.
double tickLength(int tick, double longest, double middle, double shortest) {
  return tick % 10 == 0 ? longest : tick % 5 == 0 ? middle : shortest;
}

}  // namespace

AddressStarts addressStarts(std::span<const std::uint8_t> envelope) {
  PclRenderer renderer;
  renderer.feed(envelope);
  renderer.endJob();
  AddressStarts starts;
  bool returnFound = false, mailingFound = false;
  // The return address is in the fixed-pitch font, the mailing address in the proportional
  // one.
  for (const PrintedPage& page : renderer.takePages()) {
    for (const PlacedText& text : page.texts) {
      if (text.face.cell > 0 && !returnFound) {
        starts.returnX = text.x;
        starts.returnBaseline = text.baseline;
        returnFound = true;
      } else if (text.face.cell == 0 && !mailingFound) {
        starts.mailingX = text.x;
        starts.mailingBaseline = text.baseline;
        mailingFound = true;
      }
    }
  }
  return starts;
}

TestDrawing testEnvelope(const AddressStarts& starts, LeadingEnd leading,
                         const std::vector<std::string>& settings) {
  Drawing d;
  // The outline, just inside the edges.
  constexpr double kInset = 0.03;
  d.rule(kInset, kInset, kWidth - 2 * kInset, kLine);
  d.rule(kInset, kHeight - kInset - kLine, kWidth - 2 * kInset, kLine);
  d.rule(kInset, kInset, kLine, kHeight - 2 * kInset);
  d.rule(kWidth - kInset - kLine, kInset, kLine, kHeight - 2 * kInset);

  // Inches along the top edge, ticks hanging from it: long ones at the inches.
  for (int tenth = 1; tenth <= 91; ++tenth) {
    d.rule(tenth / 10.0 - kLine / 2, 0, kLine, tickLength(tenth, 0.30, 0.22, 0.14));
    if (tenth % 10 == 0) {
      d.centred(std::to_string(tenth / 10) + (tenth == 10 ? " in" : ""), tenth / 10.0, 0.47);
    }
  }
  // Inches along the left edge, below the return address.
  for (int tenth = 15; tenth <= 35; ++tenth) {
    d.rule(0, tenth / 10.0 - kLine / 2, tickLength(tenth, 0.30, 0.22, 0.14), kLine);
    if (tenth % 10 == 0) d.label(std::to_string(tenth / 10) + " in", 0.36, tenth / 10.0 + 0.05);
  }
  // Millimetres along the bottom edge, ticks rising from it.
  for (int mm = 1; mm <= 238; ++mm) {
    const double length = tickLength(mm, 0.16, 0.11, 0.06);
    d.rule(mm * kMillimetre - kLine / 2, kHeight - length, kLine, length);
    if (mm % 10 == 0 && mm <= 230) {
      d.centred(std::to_string(mm) + (mm == 20 ? " mm" : ""), mm * kMillimetre, kHeight - 0.22);
    }
  }
  // Millimetres along the right edge, between the top and bottom rulers.
  for (int mm = 14; mm <= 94; ++mm) {
    const double length = tickLength(mm, 0.16, 0.11, 0.06);
    d.rule(kWidth - length, mm * kMillimetre - kLine / 2, length, kLine);
    if (mm % 10 == 0) {
      const std::string text = std::to_string(mm) + " mm";
      d.label(text, kWidth - 0.22 - static_cast<double>(text.size()) * kCharacter,
              mm * kMillimetre + 0.05);
    }
  }

  // Where the addresses start.
  d.cross(starts.returnX, starts.returnBaseline, "RETURN ADDRESS");
  d.cross(starts.mailingX, starts.mailingBaseline, "MAILING ADDRESS");

  // The top edge, and the end that goes in first.
  d.arrow(6.5, 1.45, 6.5, 0.6);
  d.label("TOP", 6.6, 1.2);
  if (leading == LeadingEnd::Right) {
    d.arrow(7.6, 2.5, 8.75, 2.5);
    d.label("IN FIRST", 7.6, 2.38);
  } else if (leading == LeadingEnd::Left) {
    d.arrow(1.9, 3.3, 0.75, 3.3);
    d.label("IN FIRST", 1.0, 3.18);
  }

  d.label("KESTRUN TEST ENVELOPE", 3.0, 1.55);
  double line = 1.72;
  for (const std::string& setting : settings) {
    d.label(setting, 3.0, line);
    line += 1 / 6.0;
  }
  const char* const lines[] = {
      "TOP points to the envelope's top edge. If it does not, set",
      "turn = landscape or turn = reverse-landscape in kestrun.conf.",
      "Each ruler starts at the envelope's edge; a cross marks where",
      "an address starts. Measure how far a cross is from where you",
      "want it, and set shift-right and shift-down (0.1in, -2mm).",
  };
  double baseline = 2.97;
  for (const char* line : lines) {
    d.label(line, 3.0, baseline);
    baseline += 1 / 6.0;
  }
  return d.take();
}

std::string testEnvelopePcl(const TestDrawing& drawing) {
  // Positions and sizes in dots of 1/300 in; the top margin is set to nothing, so that the
  // vertical positions count from the envelope's top edge.
  const auto dots = [](double inches) { return std::to_string(std::lround(inches * 300)); };
  std::string pcl =
      "\x1b"
      "E"
      "\x1b&u300D"
      "\x1b&l0E";
  for (const Rule& rule : drawing.rules) {
    const double left = std::max(rule.x, kPclOrigin);
    const double width = rule.x + rule.width - left;
    if (width <= 0) continue;
    pcl += "\x1b*p" + dots(left - kPclOrigin) + "x" + dots(rule.y) + "Y";
    pcl += "\x1b*c" + dots(width) + "a" + dots(rule.height) + "b0P";
  }
  // Letter Gothic, 12 characters to the inch, as the envelope's return address.
  pcl += std::string("\x1b(s0p12h6T", 10);
  for (const Label& label : drawing.labels) {
    std::string_view text = label.text;
    double x = label.x;
    // What would stand left of the logical page is dropped, a character at a time.
    while (!text.empty() && x < kPclOrigin - 1e-9) {
      text.remove_prefix(1);
      x += kCharacter;
    }
    if (text.empty()) continue;
    pcl += "\x1b*p" + dots(x - kPclOrigin) + "x" + dots(label.baseline) + "Y";
    for (char c : text) pcl += c >= 32 && c < 127 ? c : '?';
  }
  pcl +=
      "\x0c\x1b"
      "E";
  return pcl;
}

}  // namespace kestrun::platform
