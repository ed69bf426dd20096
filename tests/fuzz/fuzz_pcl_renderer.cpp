// Arbitrary bytes into the virtual PCL printer: no crash, and pages that keep to the envelope
// and to the renderer's caps whatever comes in.
//
// The input is split into jobs at every occurrence of the two bytes 0xFF 0x00 (rare in
// printer streams, easy for the fuzzer to find), so that job ends, and the state carried
// across them, get exercised too.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "envelope/pcl_renderer.h"
#include "fuzz_check.h"

namespace {

// Advances from 0 (a face without the glyph) to 60/300 in, different for most bytes, so that
// widths, overstrikes and the right margin all get their odd cases.
class VariedMetrics : public kestrun::PclFontMetrics {
 public:
  int advance(kestrun::PclFont font, std::uint8_t byte) const override {
    if (font == kestrun::PclFont::FixedPitch) return 25;
    return byte == ' ' ? 15 : (byte * 7) % 61;
  }
};

void checkPages(std::span<const kestrun::PrintedPage> pages, const VariedMetrics& metrics) {
  REQUIRE(pages.size() <= kestrun::PclRenderer::kMaxPagesPerJob);
  for (const kestrun::PrintedPage& page : pages) {
    REQUIRE(!page.texts.empty());
    std::size_t bytes = 0;
    for (const kestrun::PlacedText& text : page.texts) {
      REQUIRE(!text.text.empty());
      for (char edge : {text.text.front(), text.text.back()})
        REQUIRE(edge != ' ' && edge != '\xff');
      bytes += text.text.size();
      // Inside the logical page, 0.20 in from either side, on one of the 18 lines.
      const auto positions = kestrun::glyphPositions(text, metrics);
      const double end = positions.back() +
                         metrics.advance(text.font, static_cast<std::uint8_t>(text.text.back())) /
                             static_cast<double>(kestrun::kPclDotsPerInch);
      REQUIRE(positions.front() >= 0.2 - 1e-9 && end <= 9.3 + 1e-9);
      const double line = (text.baseline - 0.625) * 6;
      REQUIRE(line > -1e-6 && line < 17 + 1e-6 && std::abs(line - std::round(line)) < 1e-6);
    }
    REQUIRE(bytes <= kestrun::PclRenderer::kMaxBytesPerPage);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const VariedMetrics metrics;
  kestrun::PclRenderer renderer(metrics);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kJobEnd("\xff\x00", 2);
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find(kJobEnd, start);
    if (end == std::string_view::npos) end = input.size();
    renderer.feed(input.substr(start, end - start));
    renderer.endJob();
    checkPages(renderer.takePages(), metrics);
    start = end + kJobEnd.size();
  }
  return 0;
}
