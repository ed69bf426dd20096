#pragma once

// Helpers of the virtual printer's tests: metrics with round numbers, the sample envelope's
// stream as the program prints it, and printed lines as comparable text.

#include <cstdio>
#include <string>
#include <vector>

#include "books/address_book.h"
#include "books/book_file.h"
#include "envelope/pcl_renderer.h"
#include "platform/memory/memory_files.h"
#include "printer_test_support.h"
#include "support/temp_files.h"

namespace kestrun::testing {

// The fixed-pitch font at 25/300 in a byte; the proportional one at 15 for a blank, 10 for
// an i, 45 for a W and 20 for every other byte.
class RoundMetrics : public PclFontMetrics {
 public:
  int advance(PclFont font, std::uint8_t byte) const override {
    if (font == PclFont::FixedPitch) return 25;
    switch (byte) {
      case ' ':
        return 15;
      case 'i':
        return 10;
      case 'W':
        return 45;
      default:
        return 20;
    }
  }
};

// The baseline of line n of a page, counted from 0.
inline double lineBaseline(int n) { return 0.625 + n / 6.0; }

// Both sample books as the program loads them, return choice 1 and mailing choice 1.
inline Books sampleEnvelopeBooks() {
  platform::MemoryFileSystem files;
  files.put("RETADD.DAT", readFile(std::string(KESTRUN_SOURCE_DIR) + "/samples/RETADD.DAT"));
  files.put("MAILADD.DAT", readFile(std::string(KESTRUN_SOURCE_DIR) + "/samples/MAILADD.DAT"));
  Books books;
  loadBook(files, books.returnBook);
  loadBook(files, books.mailingBook);
  books.returnChoice = 1;
  books.mailingChoice = 1;
  return books;
}

// One printed run as text: page (from 1), font, x and baseline to 1/10000 in, the bytes.
inline std::string describe(int page, const PlacedText& text) {
  char place[64];
  std::snprintf(place, sizeof place, "p%d %c x=%.4f y=%.4f ", page,
                text.font == PclFont::FixedPitch ? 'F' : 'P', text.x, text.baseline);
  return place + text.text;
}

inline std::vector<std::string> describe(const std::vector<PrintedPage>& pages) {
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    for (const PlacedText& text : pages[p].texts) {
      lines.push_back(describe(static_cast<int>(p + 1), text));
    }
  }
  return lines;
}

// Describes a run expected on `page` at `x` on line `line`.
inline std::string run(int page, PclFont font, double x, int line, const std::string& text) {
  return describe(page, PlacedText{text, font, x, lineBaseline(line)});
}

}  // namespace kestrun::testing
