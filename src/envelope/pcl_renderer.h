#pragma once

// A virtual PCL printer: lays out the bytes sent to the printer as a PCL 5 printer loaded with
// a #10 envelope in landscape would print them, and gives the printed pages as placed text.
//
// Names (namespace kestrun), built as the static library kestrun_pcl (no dependencies):
//   PclFont            the two fonts a job selects: FixedPitch, Proportional
//   PlacedText         one run of text: CP437 bytes, font, start x and baseline in inches
//   PrintedPage        the runs of one page
//   kEnvelopeWidthInches, kEnvelopeHeightInches, kPclDotsPerInch, kEnvelopeFontPoints
//   PclFontMetrics     interface: advance(font, byte) in 1/300 in (the platform gives it)
//   PclRenderer        lives for the whole run:
//                        feed(bytes)    the bytes the printer channel sends, in any pieces
//                        endJob()       the job is over: a page left with marks is finished
//                        takePages()    the pages finished so far, handed over once
//   glyphPositions     the x of each byte of a PlacedText, as the renderer placed them
//
// The page is in reading position: x from the left edge, y (baselines) from the top edge.
// One PlacedText is a run of bytes printed one after the other in one font on one baseline:
// byte i starts at x plus the advances of bytes 0 to i-1. Runs start at their first byte that
// is not a blank and carry no trailing blanks.
//
// Obeyed: CR, LF, FF, BS, HT, SO and SI; ESC E; the font selections, by their spacing
// (ESC ( s 0 P fixed pitch, ESC ( s 1 P proportional; ESC ) s for the secondary font). Every
// other command is skipped without printing, the binary data of those that carry some with
// it; other control bytes print nothing and take no room. A page with nothing marked on it
// is no page.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrun {

enum class PclFont : std::uint8_t {
  FixedPitch,    // the job's first selection: 12 characters per inch
  Proportional,  // the job's second selection: a Times-metric serif
};

struct PlacedText {
  std::string text;  // code page 437 bytes, 32 to 255
  PclFont font = PclFont::FixedPitch;
  double x = 0;         // inches from the page's left edge to the first byte's origin
  double baseline = 0;  // inches from the page's top edge
  bool operator==(const PlacedText&) const = default;
};

struct PrintedPage {
  std::vector<PlacedText> texts;
  bool operator==(const PrintedPage&) const = default;
};

// A #10 envelope in landscape, long edge horizontal.
inline constexpr double kEnvelopeWidthInches = 9.5;
inline constexpr double kEnvelopeHeightInches = 4.125;
// The unit of the font advances.
inline constexpr int kPclDotsPerInch = 300;
// Both fonts are set at this size.
inline constexpr double kEnvelopeFontPoints = 12.0;

class PclFontMetrics {
 public:
  virtual ~PclFontMetrics() = default;
  // How far the printer moves after printing `byte` (32 to 255) in `font`, in 1/300 in.
  virtual int advance(PclFont font, std::uint8_t byte) const = 0;
};

// The x (inches) of each byte of `text`, from its start x and the metrics' advances.
std::vector<double> glyphPositions(const PlacedText& text, const PclFontMetrics& metrics);

class PclRenderer {
 public:
  // Pages held at most per job, and bytes placed at most per page: a stream of garbage
  // cannot make the renderer grow without bound. Further pages and bytes are laid out as
  // usual but not kept.
  static constexpr std::size_t kMaxPagesPerJob = 20;
  static constexpr std::size_t kMaxBytesPerPage = 8192;

  // `metrics` must outlive the renderer.
  explicit PclRenderer(const PclFontMetrics& metrics);

  void feed(std::span<const std::uint8_t> bytes);
  void feed(std::string_view bytes);
  // The end of a job. A page with marks on it is finished, as the printer does when no more
  // data comes; the cursor and the parser carry on to the next job.
  void endJob();
  // The pages finished since the last call, in printing order.
  std::vector<PrintedPage> takePages();
  // Pages of the jobs so far that the page cap dropped.
  std::size_t droppedPages() const { return droppedPages_; }

 private:
  // Positions in 1/7200 in: every distance of this page and of the fonts is a whole number.
  using Units = std::int64_t;

  enum class ParseState : std::uint8_t { Text, Escape, Parameterized, Value, Data };

  void parse(std::uint8_t b);
  void control(std::uint8_t b);
  void printable(std::uint8_t b);
  void backspace();
  void tab();
  void lineFeed();
  void formFeed();
  void reset();
  void finishPage();
  void startValue();
  // One command of a sequence; `final` in upper case, `combined` when more follow.
  void command(char final, bool combined);
  Units advanceOf(PclFont font, std::uint8_t b) const;
  PclFont font() const;
  Units baseline() const;

  const PclFontMetrics& metrics_;

  // The cursor and the settings.
  Units x_;
  int line_ = 0;  // 0 is the first line of the text area
  bool proportionalPrimary_ = false;
  bool proportionalSecondary_ = false;
  bool secondaryActive_ = false;
  Units lastAdvance_ = 0;          // of the last byte or blank printed, for a backspace
  int backspaces_ = 0;             // backspaces since then
  bool centreOverstrike_ = false;  // one proportional backspace: centre the next byte
  Units overstrikeStart_ = 0;      // on the byte it stepped back over
  Units overstrikeWidth_ = 0;
  Units overstrikeReturn_ = 0;  // and come back here after it

  // The page being printed.
  PrintedPage page_;
  std::size_t pageBytes_ = 0;
  bool runOpen_ = false;  // the next byte may extend the last run
  Units runEnd_ = 0;
  PclFont runFont_ = PclFont::FixedPitch;

  std::vector<PrintedPage> finished_;
  std::size_t pagesThisJob_ = 0;
  std::size_t droppedPages_ = 0;

  // The command parser.
  ParseState state_ = ParseState::Text;
  char parameterized_ = 0;
  char group_ = 0;
  std::int32_t value_ = 0;
  bool negative_ = false;
  bool signed_ = false;
  bool digits_ = false;
  bool fraction_ = false;
  std::int32_t dataLeft_ = 0;
  ParseState afterData_ = ParseState::Text;
};

}  // namespace kestrun
