#pragma once

// A virtual PCL printer: lays out the bytes sent to the printer as a PCL 5 printer loaded with
// a #10 envelope in landscape prints them, and gives the printed pages as placed glyphs.
//
// Names (namespace kestrun), built as the static library kestrun_pcl (no dependencies):
//   PrintFace          the face and size a run of glyphs is printed in
//   PlacedText         one run of glyphs: Unicode, their advances, face, origin and direction
//   PrintedRule        a filled rectangle (an underline)
//   PrintedPage        the runs and rules of one page
//   kEnvelopeWidthInches, kEnvelopeHeightInches
//   PclRenderer        lives for the whole run:
//                        feed(bytes)    the bytes the printer channel sends, in any pieces
//                        endJob()       the job is over: a page left with marks is finished
//                        takePages()    the pages finished so far, handed over once
//   glyphOffsets       how far along its baseline each glyph of a PlacedText starts
//
// The page is in reading position, the envelope's long edge across: x from the left edge, y
// from the top edge, in inches. A PlacedText is glyphs printed one after the other in one face
// on one baseline: glyph i starts at the origin plus the advances of glyphs 0 to i-1, in the
// run's direction. Runs start at a glyph and carry no trailing blanks.
//
// The printer is a PCL 5 printer with the envelope loaded, its default orientation landscape,
// its default font Courier at 10 characters per inch in the PC-8 symbol set, and the resident
// fonts of pcl_fonts.h. It obeys the PCL 5 commands that change what text prints or where:
//   font selection by characteristics, primary ESC ( and secondary ESC ): symbol set
//   (ESC ( # letter), spacing, pitch, height, style, stroke weight and typeface (ESC ( s #
//   P H V S B T), the default font (ESC ( 3 @), SO and SI, the pitch mode (ESC & k # S);
//   ESC E (print the page, back to the defaults); orientation, page size and margins (ESC & l
//   # O A E F, ESC & a # L M, ESC 9); line spacing, VMI and HMI (ESC & l # D C, ESC & k # H);
//   line termination (ESC & k # G); the unit of measure (ESC & u # D); cursor positioning by
//   columns, rows, decipoints and units, absolute or relative (ESC & a # C R H V, ESC * p # X
//   Y), push and pop (ESC & f # S), the half line feed (ESC =); CR, LF, FF, BS, HT; underline
//   (ESC & d # D, ESC & d @); end-of-line wrap (ESC & s # C) and perforation skip (ESC & l #
//   L); transparent print data (ESC & p # X); display functions (ESC Y, ESC Z).
// Every other command is skipped, with its data. A form feed always ejects a page, a blank one
// too, as a printer feeds out a blank envelope; so does a line feed past the last line.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "envelope/pcl_fonts.h"

namespace kestrun {

struct PrintFace {
  PclTypeface typeface = PclTypeface::Courier;
  bool bold = false;
  bool italic = false;
  double points = 12;  // the size of the em
  // A fixed-pitch face: the width of its cell at this size, in inches, which its glyphs are
  // drawn to fill; 0 for a proportional face.
  double cell = 0.1;
  bool operator==(const PrintFace&) const = default;
};

struct PlacedText {
  std::u32string text;           // the glyphs; U+0020 for a blank between two of them
  std::vector<double> advances;  // how far each glyph moves the cursor, inches
  PrintFace face;
  double x = 0;          // the first glyph's origin, inches from the page's left edge
  double baseline = 0;   // and from its top edge
  int quarterTurns = 0;  // the direction of the text: each quarter turn clockwise from across
  bool operator==(const PlacedText&) const = default;
};

struct PrintedRule {
  double x = 0, y = 0, width = 0, height = 0;  // inches, from the top left corner
  bool operator==(const PrintedRule&) const = default;
};

struct PrintedPage {
  std::vector<PlacedText> texts;
  std::vector<PrintedRule> rules;
  bool operator==(const PrintedPage&) const = default;
};

// A #10 envelope in landscape, long edge horizontal.
inline constexpr double kEnvelopeWidthInches = 9.5;
inline constexpr double kEnvelopeHeightInches = 4.125;

// Where each glyph of `text` starts along its baseline, from its origin, in inches.
std::vector<double> glyphOffsets(const PlacedText& text);

class PclRenderer {
 public:
  // Pages held at most per job, and marks (glyphs and rules) at most per page: a stream of
  // garbage cannot make the renderer grow without bound. Further pages and marks are laid
  // out as usual but not kept.
  static constexpr std::size_t kMaxPagesPerJob = 20;
  static constexpr std::size_t kMaxMarksPerPage = 8192;

  PclRenderer();
  ~PclRenderer();
  PclRenderer(const PclRenderer&) = delete;
  PclRenderer& operator=(const PclRenderer&) = delete;

  void feed(std::span<const std::uint8_t> bytes);
  void feed(std::string_view bytes);
  // The end of a job. A page with marks on it is finished, as the printer does when no more
  // data comes; the cursor and the settings carry on to the next job.
  void endJob();
  // The pages finished since the last call, in printing order.
  std::vector<PrintedPage> takePages();

 private:
  class Printer;
  std::unique_ptr<Printer> printer_;
};

}  // namespace kestrun
