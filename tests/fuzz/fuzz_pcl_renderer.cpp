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

void checkPages(std::span<const kestrun::PrintedPage> pages) {
  REQUIRE(pages.size() <= kestrun::PclRenderer::kMaxPagesPerJob);
  for (const kestrun::PrintedPage& page : pages) {
    std::size_t marks = page.rules.size();
    for (const kestrun::PlacedText& text : page.texts) {
      REQUIRE(!text.text.empty());
      REQUIRE(text.advances.size() == text.text.size());
      REQUIRE(text.text.front() != U' ' && text.text.back() != U' ');
      REQUIRE(text.quarterTurns >= 0 && text.quarterTurns < 4);
      REQUIRE(std::isfinite(text.face.points) && text.face.points > 0);
      marks += text.text.size();
      // Every glyph can show on the envelope: its origin is no further off it than its em.
      const double em = text.face.points / 72;
      const double angle = text.quarterTurns * M_PI / 2;
      for (double offset : kestrun::glyphOffsets(text)) {
        const double x = text.x + offset * std::cos(angle);
        const double y = text.baseline + offset * std::sin(angle);
        REQUIRE(x > -em - 1e-9 && x < kestrun::kEnvelopeWidthInches + em + 1e-9);
        REQUIRE(y > -em - 1e-9 && y < kestrun::kEnvelopeHeightInches + em + 1e-9);
      }
      for (double advance : text.advances) REQUIRE(std::isfinite(advance) && advance >= 0);
    }
    for (const kestrun::PrintedRule& rule : page.rules) {
      REQUIRE(rule.width > 0 && rule.height > 0);
      REQUIRE(rule.x >= 0 && rule.x + rule.width <= kestrun::kEnvelopeWidthInches + 1e-9);
      REQUIRE(rule.y >= 0 && rule.y + rule.height <= kestrun::kEnvelopeHeightInches + 1e-9);
    }
    REQUIRE(marks <= kestrun::PclRenderer::kMaxMarksPerPage);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrun::PclRenderer renderer;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kJobEnd("\xff\x00", 2);
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find(kJobEnd, start);
    if (end == std::string_view::npos) end = input.size();
    renderer.feed(input.substr(start, end - start));
    renderer.endJob();
    checkPages(renderer.takePages());
    start = end + kJobEnd.size();
  }
  return 0;
}
