#pragma once

// Helpers of the virtual printer's tests: the sample envelope's stream as the program prints
// it, and printed runs and underlines as comparable text, in 1/300 in.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "books/address_book.h"
#include "books/book_file.h"
#include "envelope/pcl_renderer.h"
#include "platform/memory/memory_files.h"
#include "platform/utf8.h"
#include "printer_test_support.h"
#include "support/temp_files.h"

namespace kestrun::testing {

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

// A face as a short name: CO Courier, CG CG Times, LG Letter Gothic, UN Univers, then b for
// bold and i for italic, then the size where it is not 12 points.
inline std::string faceName(const PrintFace& face) {
  static const char* const kNames[] = {"CO", "CG", "LG", "UN"};
  std::string name = kNames[static_cast<int>(face.typeface)];
  if (face.bold) name += 'b';
  if (face.italic) name += 'i';
  if (std::abs(face.points - 12) > 1e-9) {
    char size[16];
    std::snprintf(size, sizeof size, "%g", face.points);
    name += size;
  }
  return name;
}

inline std::string utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) platform::appendUtf8(out, c);
  return out;
}

// One printed run as text: page (from 1), face, its direction when turned, the origin in
// 1/300 in to a tenth, the glyphs in UTF-8.
inline std::string describe(int page, const PlacedText& text) {
  char place[96];
  std::snprintf(place, sizeof place, "p%d %s%s x=%.1f y=%.1f ", page, faceName(text.face).c_str(),
                text.quarterTurns != 0 ? (" turn" + std::to_string(text.quarterTurns)).c_str() : "",
                text.x * 300, text.baseline * 300);
  return place + utf8(text.text);
}

// One underline as text: page, the corner and size in 1/300 in.
inline std::string describe(int page, const PrintedRule& rule) {
  char place[96];
  std::snprintf(place, sizeof place, "p%d rule x=%.1f y=%.1f %.1fx%.1f", page, rule.x * 300,
                rule.y * 300, rule.width * 300, rule.height * 300);
  return place;
}

// Every run, then every underline, of every page; a page without either as "pN blank".
inline std::vector<std::string> describe(const std::vector<PrintedPage>& pages) {
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const int page = static_cast<int>(p + 1);
    for (const PlacedText& text : pages[p].texts) lines.push_back(describe(page, text));
    for (const PrintedRule& rule : pages[p].rules) lines.push_back(describe(page, rule));
    if (pages[p].texts.empty() && pages[p].rules.empty()) {
      lines.push_back("p" + std::to_string(page) + " blank");
    }
  }
  return lines;
}

// Where the glyphs of `text` start, in 1/300 in from the left edge (text across).
inline std::vector<double> glyphXs(const PlacedText& text) {
  std::vector<double> xs;
  for (double offset : glyphOffsets(text)) xs.push_back((text.x + offset) * 300);
  return xs;
}

}  // namespace kestrun::testing
