#pragma once

// Checks of printed envelope pages in PDF through a real reader, poppler-utils: pdfinfo for
// the page size, pdftotext -bbox for the text and where each line starts, pdftoppm for where
// the ink sits on the baseline, pdffonts for embedded fonts.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/processes.h"
#include "support/temp_files.h"

namespace kestrun::testing {

struct ExpectedLine {
  std::string text;  // words joined by single blanks
  double x;          // inches from the left edge to the first character's origin
  double baseline;   // inches from the top edge
};

// The lines of plainBooks' envelope, printed as the `job`th envelope of a run (counted from
// 0): every job after the first starts a line lower, moved there by the line end after the
// reset that ends the job before.
inline std::vector<ExpectedLine> plainEnvelopeLines(int job) {
  const double down = job > 0 ? 1 / 6.0 : 0;
  const double returnLines[] = {0.792, 0.958, 1.125, 1.292};
  const double mailingLines[] = {2.292, 2.458, 2.625, 2.792};
  const char* returnTexts[] = {"Ada Hill", "12 Fern Row", "Port Alder BC", "V0N 1A0"};
  const char* mailingTexts[] = {"Lena Marchand", "88 Rue Cartier", "Lac-Brome ON", "E4L 1B2"};
  std::vector<ExpectedLine> lines;
  for (int i = 0; i < 4; ++i) lines.push_back({returnTexts[i], 0.200, returnLines[i] + down});
  for (int i = 0; i < 4; ++i) lines.push_back({mailingTexts[i], 2.650, mailingLines[i] + down});
  return lines;
}

// What a poppler tool prints on standard output (its messages go to the test's own).
inline std::string toolOutput(const std::vector<std::string>& command) {
  return runProcess(command).output;
}

struct PdfWord {
  double xMin, yMin, xMax, yMax;  // points from the page's top left corner
  std::string text;               // UTF-8
};

// The words of each page, in pdftotext's order, as `pdftotext -bbox` reads them.
inline std::vector<std::vector<PdfWord>> pdfWords(const std::string& path) {
  const std::string html = toolOutput({"pdftotext", "-bbox", path, "-"});
  std::vector<std::vector<PdfWord>> pages;
  const std::regex item(
      R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    if (!m[1].matched) {
      pages.emplace_back();
      continue;
    }
    std::string text = m[5];
    for (const auto& [entity, plain] :
         {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
      for (std::size_t at; (at = text.find(entity)) != std::string::npos;) {
        text.replace(at, std::strlen(entity), plain);
      }
    }
    if (!pages.empty()) {
      pages.back().push_back(
          {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), text});
    }
  }
  return pages;
}

// A grey picture (255 is white), as poppler renders a PDF page.
struct GreyPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  bool dark(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)] < 128; }
};

// An 8-bit binary PGM file; an empty picture when it is not one.
inline GreyPicture readPgm(const std::string& path) {
  const std::string pgm = readFile(path);
  GreyPicture picture;
  int maxValue = 0, consumed = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &picture.width, &picture.height, &maxValue,
                  &consumed) != 3 ||
      maxValue != 255) {
    return {};
  }
  picture.pixels.assign(pgm.begin() + consumed + 1, pgm.end());
  if (picture.pixels.size() != static_cast<std::size_t>(picture.width * picture.height)) return {};
  return picture;
}

// Page `page` (from 1) of a PDF, rendered by poppler in grey at dpiX by dpiY.
inline GreyPicture renderPdfPage(const std::string& path, int page, const TempDirectory& scratch,
                                 int dpiX = 300, int dpiY = 300) {
  const std::string base = scratch / ("page" + std::to_string(page));
  toolOutput({"pdftoppm", "-gray", "-rx", std::to_string(dpiX), "-ry", std::to_string(dpiY), "-f",
              std::to_string(page), "-l", std::to_string(page), "-singlefile", path, base});
  return readPgm(base + ".pgm");
}

// The first row without ink, going down from row y between columns x0 and x1: where the ink
// of a line of letters without descenders ends, on its baseline.
inline int inkEnd(const GreyPicture& picture, int x0, int x1, int y) {
  const auto inked = [&](int row) {
    for (int x = std::max(x0, 0); x <= std::min(x1, picture.width - 1); ++x) {
      if (picture.dark(x, row)) return true;
    }
    return false;
  };
  while (y < picture.height && !inked(y)) ++y;  // down to the letters
  while (y < picture.height && inked(y)) ++y;
  return y;
}

// The PDF has exactly these pages (684 x 297 pt, fonts embedded), and on each the lines
// expected: their words, the start of each line within 0.01 in, and each line's ink standing
// on its baseline within 0.01 in (the texts have no descenders).
inline void expectPdfPages(const std::string& path,
                           const std::vector<std::vector<ExpectedLine>>& pages) {
  const std::string info = toolOutput({"pdfinfo", path});
  EXPECT_TRUE(std::regex_search(info, std::regex("\nPage size: +684 x 297 pts\n"))) << info;
  EXPECT_TRUE(
      std::regex_search(info, std::regex("\nPages: +" + std::to_string(pages.size()) + "\n")))
      << info;
  const std::string fonts = toolOutput({"pdffonts", path});
  std::istringstream fontLines(fonts);
  int listed = 0;
  for (std::string line; std::getline(fontLines, line);) {
    if (line.starts_with("name") || line.starts_with("---")) continue;
    ++listed;
    // Columns: name type encoding emb sub uni object ID.
    EXPECT_NE(line.find(" yes yes "), std::string::npos) << "not an embedded subset: " << line;
  }
  EXPECT_GE(listed, 1) << fonts;

  const std::vector<std::vector<PdfWord>> words = pdfWords(path);
  ASSERT_GE(words.size(), pages.size()) << info;
  TempDirectory scratch;
  for (std::size_t page = 0; page < pages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const GreyPicture picture = renderPdfPage(path, static_cast<int>(page) + 1, scratch);
    ASSERT_EQ(picture.width, 2850);
    ASSERT_EQ(picture.height, 1238);
    std::size_t matched = 0;
    for (const ExpectedLine& expected : pages[page]) {
      SCOPED_TRACE(expected.text);
      // The words of the page that start at the line's x and follow each other on one line.
      std::string text;
      const PdfWord* first = nullptr;
      double right = 0;
      for (const PdfWord& word : words[page]) {
        if (first == nullptr) {
          if (std::abs(word.xMin / 72 - expected.x) < 0.01 &&
              std::abs(word.yMax / 72 - expected.baseline) < 0.1 &&
              expected.text.starts_with(word.text)) {
            first = &word;
            text = word.text;
            right = word.xMax;
          }
        } else if (std::abs(word.yMax - first->yMax) < 0.5 && word.xMin > right) {
          text += " " + word.text;
          right = word.xMax;
        }
      }
      ASSERT_NE(first, nullptr) << "no line starts at x " << expected.x;
      ++matched;
      EXPECT_EQ(text, expected.text);
      // Going down from a little above the baseline (inside the letters).
      const int end = inkEnd(picture, static_cast<int>(first->xMin / 72 * 300),
                             static_cast<int>(right / 72 * 300),
                             static_cast<int>((expected.baseline - 0.04) * 300));
      EXPECT_NEAR(end / 300.0, expected.baseline, 0.01);
    }
    EXPECT_EQ(matched, pages[page].size());
  }
}

}  // namespace kestrun::testing
