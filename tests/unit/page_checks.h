#pragma once

// Checks of printed envelope pages through real readers: poppler-utils for PDF (pdfinfo for
// the page size, pdftotext -bbox for the text and where each line starts, pdftoppm for where
// the ink sits on the baseline, pdffonts for embedded fonts) and libcups for PWG raster.

#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

inline std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

struct PdfWord {
  int page;
  double xMin, yMin, xMax, yMax;  // points
  std::string text;
};

inline std::vector<PdfWord> pdfWords(const std::string& path) {
  const std::string html = commandOutput("pdftotext -bbox '" + path + "' - 2>/dev/null");
  std::vector<PdfWord> words;
  int page = 0;
  std::istringstream in(html);
  const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (std::string line; std::getline(in, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (std::regex_search(line, m, word)) {
      words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]),
                       m[5]});
    }
  }
  return words;
}

// A grey picture of one PDF page at 300 dpi, rendered by poppler.
struct GreyPicture {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  bool dark(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)] < 128; }
};

inline GreyPicture renderPdfPage(const std::string& path, int page, const TempDirectory& scratch) {
  const std::string base = scratch / ("page" + std::to_string(page));
  commandOutput("pdftoppm -gray -r 300 -f " + std::to_string(page) + " -l " +
                std::to_string(page) + " -singlefile '" + path + "' '" + base + "'");
  const std::string pgm = readFile(base + ".pgm");
  GreyPicture picture;
  int maxValue = 0, consumed = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &picture.width, &picture.height, &maxValue,
                  &consumed) != 3) {
    return {};
  }
  picture.pixels.assign(pgm.begin() + consumed + 1, pgm.end());
  if (picture.pixels.size() != static_cast<std::size_t>(picture.width * picture.height)) return {};
  return picture;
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
  const std::string info = commandOutput("pdfinfo '" + path + "' 2>&1");
  EXPECT_TRUE(std::regex_search(info, std::regex("\nPage size: +684 x 297 pts\n"))) << info;
  EXPECT_TRUE(std::regex_search(
      info, std::regex("\nPages: +" + std::to_string(pages.size()) + "\n")))
      << info;
  const std::string fonts = commandOutput("pdffonts '" + path + "' 2>&1");
  std::istringstream fontLines(fonts);
  int listed = 0;
  for (std::string line; std::getline(fontLines, line);) {
    if (line.starts_with("name") || line.starts_with("---")) continue;
    ++listed;
    // Columns: name type encoding emb sub uni object ID.
    EXPECT_NE(line.find(" yes yes "), std::string::npos) << "not an embedded subset: " << line;
  }
  EXPECT_GE(listed, 1) << fonts;

  const std::vector<PdfWord> words = pdfWords(path);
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
      for (const PdfWord& word : words) {
        if (word.page != static_cast<int>(page) + 1) continue;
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

// A PWG raster document of one #10 envelope page: the envelope fed short edge first (4.125 in
// across, 9.5 in down) at a listed resolution, with ink where each line is and nowhere between
// the two addresses.
inline void expectPwgRasterEnvelope(const std::string& path,
                                    const std::vector<ExpectedLine>& lines) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  ASSERT_NE(raster, nullptr);
  cups_page_header2_t header;
  int pages = 0;
  while (cupsRasterReadHeader2(raster, &header)) {
    ++pages;
    const int dpiX = static_cast<int>(header.HWResolution[0]);
    const int dpiY = static_cast<int>(header.HWResolution[1]);
    EXPECT_TRUE(dpiX == 300 || dpiX == 600) << dpiX;
    EXPECT_EQ(header.cupsWidth, static_cast<unsigned>(std::lround(4.125 * dpiX)));
    EXPECT_EQ(header.cupsHeight, static_cast<unsigned>(std::lround(9.5 * dpiY)));
    EXPECT_EQ(header.cupsBitsPerPixel, 8u);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(header.cupsBytesPerLine) *
                                      header.cupsHeight);
    for (unsigned row = 0; row < header.cupsHeight; ++row) {
      cupsRasterReadPixels(raster, pixels.data() + row * header.cupsBytesPerLine,
                           header.cupsBytesPerLine);
    }
    const bool whiteIsZero = header.cupsColorSpace != CUPS_CSPACE_SW;
    // Envelope point (x across its long edge, y down from its top edge, inches) to raster
    // pixel: the envelope's top edge lies along the raster's left edge, its left edge at the
    // raster's bottom.
    const auto inkAt = [&](double x, double y) {
      const int column = static_cast<int>(y * dpiX);
      const int row = static_cast<int>(header.cupsHeight) - 1 - static_cast<int>(x * dpiY);
      const unsigned char value = pixels[static_cast<std::size_t>(row) * header.cupsBytesPerLine +
                                         static_cast<std::size_t>(column)];
      return whiteIsZero ? value > 128 : value < 128;
    };
    const auto inkIn = [&](double x0, double x1, double y0, double y1) {
      for (double x = x0; x < x1; x += 1.0 / dpiY) {
        for (double y = y0; y < y1; y += 1.0 / dpiX) {
          if (inkAt(x, y)) return true;
        }
      }
      return false;
    };
    for (const ExpectedLine& line : lines) {
      SCOPED_TRACE(line.text);
      EXPECT_TRUE(inkIn(line.x, line.x + 0.4, line.baseline - 0.08, line.baseline));
      EXPECT_FALSE(inkIn(line.x - 0.1, line.x - 0.01, line.baseline - 0.08, line.baseline));
    }
    // Between the return address and the mailing address, and above everything.
    EXPECT_FALSE(inkIn(0, 9.5, 1.35, 2.15));
    EXPECT_FALSE(inkIn(0, 9.5, 0, 0.6));
  }
  EXPECT_EQ(pages, 1);
  cupsRasterClose(raster);
  ::close(fd);
}

}  // namespace kestrun::testing
