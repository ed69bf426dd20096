// The virtual PCL printer: the envelope streams that the program prints, laid out as a PCL
// printer with a #10 envelope in landscape prints them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "envelope/pcl_renderer.h"
#include "pcl_test_support.h"
#include "platform/printers/pages/page_surfaces.h"

namespace kestrun {
namespace {

using testing::describe;
using testing::envelopeBytes;
using testing::lineBaseline;
using testing::RoundMetrics;
using testing::run;
using testing::sampleEnvelopeBooks;

constexpr PclFont F = PclFont::FixedPitch;
constexpr PclFont P = PclFont::Proportional;
constexpr double kLeft = 0.2;
constexpr double kMailing = 2.65;  // 49 blanks of 15/300 in after the left margin
constexpr double kFixedMailing = 0.2 + 49 / 12.0;

std::vector<PrintedPage> renderJobs(const PclFontMetrics& metrics,
                                    const std::vector<std::string>& jobs) {
  PclRenderer renderer(metrics);
  for (const std::string& job : jobs) {
    renderer.feed(job);
    renderer.endJob();
  }
  return renderer.takePages();
}

// The same stream fed one byte at a time: nothing of the layout may depend on how the bytes
// are split.
std::vector<PrintedPage> renderBytewise(const PclFontMetrics& metrics, const std::string& job) {
  PclRenderer renderer(metrics);
  for (char c : job) renderer.feed(std::string_view(&c, 1));
  renderer.endJob();
  return renderer.takePages();
}

AddressRecord record(std::string name, std::string street, std::string city, std::string province,
                     std::string postalCode) {
  return {std::move(name), std::move(street), std::move(city), std::move(province),
          std::move(postalCode)};
}

Books chosen(const AddressRecord& from, const AddressRecord& to) {
  Books books;
  books.returnBook.slots[2] = from;
  books.mailingBook.slots[5] = to;
  books.returnChoice = 2;
  books.mailingChoice = 5;
  return books;
}

struct EnvelopeCase {
  const char* name;
  Books books;
  int envelopes;
  std::vector<std::string> lines;
};

TEST(PclRenderer, EnvelopesAsPrinted) {
  const AddressRecord plainFrom = record("Rona Fisk", "9 Elm Row", "Tarn", "QC", "G0A 1B0");
  const AddressRecord plainTo = record("Ned Ostby", "4 Bay Rd", "Orle", "MB", "R0B 2C0");
  const std::string x80(80, 'x');
  const std::string m31(31, 'm');
  const std::string m32(32, 'm');

  const EnvelopeCase cases[] = {
      {"sample envelope",
       sampleEnvelopeBooks(),
       1,
       {run(1, F, kLeft, 1, "Margaret Oyelaran"), run(1, F, kLeft, 2, "14 Tamarack Lane"),
        run(1, F, kLeft, 3, "Fenwick Harbour NS"), run(1, F, kLeft, 4, "B0J 2K4"),
        run(1, P, kMailing, 10, "Dunmore Seed & Feed Co."),
        run(1, P, kMailing, 11, "88 Station Street"), run(1, P, kMailing, 12, "Ashcombe SK"),
        run(1, P, kMailing, 13, "S0K 3P2")}},
      // The line end after ESC E leaves the next job one line lower.
      {"two envelopes in a run",
       chosen(plainFrom, plainTo),
       2,
       {run(1, F, kLeft, 1, "Rona Fisk"), run(1, F, kLeft, 2, "9 Elm Row"),
        run(1, F, kLeft, 3, "Tarn QC"), run(1, F, kLeft, 4, "G0A 1B0"),
        run(1, P, kMailing, 10, "Ned Ostby"), run(1, P, kMailing, 11, "4 Bay Rd"),
        run(1, P, kMailing, 12, "Orle MB"), run(1, P, kMailing, 13, "R0B 2C0"),
        run(2, F, kLeft, 2, "Rona Fisk"), run(2, F, kLeft, 3, "9 Elm Row"),
        run(2, F, kLeft, 4, "Tarn QC"), run(2, F, kLeft, 5, "G0A 1B0"),
        run(2, P, kMailing, 11, "Ned Ostby"), run(2, P, kMailing, 12, "4 Bay Rd"),
        run(2, P, kMailing, 13, "Orle MB"), run(2, P, kMailing, 14, "R0B 2C0")}},
      {"empty envelope: no page", Books{}, 1, {}},
      // 80 bytes fill a return line and leave an empty one; 31 bytes fill a mailing line.
      {"longest fields that fit",
       chosen(record(x80, "S", "C", "Q", "Z"), record(m31, "T", "D", "R", "Y")),
       1,
       {run(1, F, kLeft, 1, x80), run(1, F, kLeft, 3, "S"), run(1, F, kLeft, 4, "C Q"),
        run(1, F, kLeft, 5, "Z"), run(1, P, kMailing, 11, m31), run(1, P, kMailing, 13, "T"),
        run(1, P, kMailing, 14, "D R"), run(1, P, kMailing, 15, "Y")}},
      // One byte more: the 81st goes to the next return line; a mailing text of 32 bytes
      // starts at the left margin below its line of blanks.
      {"one byte over each limit",
       chosen(record(x80 + "y", "S", "C", "Q", "Z"), record(m32, "T", "D", "R", "Y")),
       1,
       {run(1, F, kLeft, 1, x80), run(1, F, kLeft, 2, "y"), run(1, F, kLeft, 3, "S"),
        run(1, F, kLeft, 4, "C Q"), run(1, F, kLeft, 5, "Z"), run(1, P, kLeft, 12, m32),
        run(1, P, kMailing, 13, "T"), run(1, P, kMailing, 14, "D R"),
        run(1, P, kMailing, 15, "Y")}},
      // 12 ejects the envelope; the rest goes on the next page from the top, at the same
      // horizontal position.
      {"a field holding 12",
       chosen(record("Ann\fBee", "S", "C", "Q", "Z"), plainTo),
       1,
       {run(1, F, kLeft, 1, "Ann"), run(2, F, kLeft + 3 / 12.0, 0, "Bee"), run(2, F, kLeft, 1, "S"),
        run(2, F, kLeft, 2, "C Q"), run(2, F, kLeft, 3, "Z"), run(2, P, kMailing, 9, "Ned Ostby"),
        run(2, P, kMailing, 10, "4 Bay Rd"), run(2, P, kMailing, 11, "Orle MB"),
        run(2, P, kMailing, 12, "R0B 2C0")}},
      // A skipped command takes no room; its data is skipped with it; a font selection in a
      // field holds until the next one, blanks and all.
      {"a field holding 27 with a command",
       chosen(plainFrom, record("Ann\x1b&l1OLee", "\x1b(s0PFix", "Cty", "\x1b*b3WxyzON", "K1")),
       1,
       {run(1, F, kLeft, 1, "Rona Fisk"), run(1, F, kLeft, 2, "9 Elm Row"),
        run(1, F, kLeft, 3, "Tarn QC"), run(1, F, kLeft, 4, "G0A 1B0"),
        run(1, P, kMailing, 10, "AnnLee"), run(1, F, kMailing, 11, "Fix"),
        run(1, F, kFixedMailing, 12, "Cty ON"), run(1, F, kFixedMailing, 13, "K1")}},
      // ESC E in a field prints the page so far and starts again from the factory settings.
      {"a field holding a reset",
       chosen(record("Rona", "Mid\033EAft", "C", "Q", "Z"), plainTo),
       1,
       {run(1, F, kLeft, 1, "Rona"), run(1, F, kLeft, 2, "Mid"), run(2, F, kLeft, 0, "Aft"),
        run(2, F, kLeft, 1, "C Q"), run(2, F, kLeft, 2, "Z"), run(2, P, kMailing, 8, "Ned Ostby"),
        run(2, P, kMailing, 9, "4 Bay Rd"), run(2, P, kMailing, 10, "Orle MB"),
        run(2, P, kMailing, 11, "R0B 2C0")}},
      // 13 goes out as CR LF; a fixed-pitch backspace steps back one cell (none at the
      // margin); a proportional one centres the next byte on the last and comes back.
      {"fields holding 13 and 8",
       chosen(record("ab\rcd", "xy\bz", "\bQ", "R", "Z"), record("e\bix", "T", "D", "R", "Y")),
       1,
       {run(1, F, kLeft, 1, "ab"), run(1, F, kLeft, 2, "cd"), run(1, F, kLeft, 3, "xy"),
        run(1, F, kLeft + 1 / 12.0, 3, "z"), run(1, F, kLeft, 4, "Q R"), run(1, F, kLeft, 5, "Z"),
        run(1, P, kMailing, 11, "e"), run(1, P, kMailing + 5 / 300.0, 11, "i"),
        run(1, P, kMailing + 20 / 300.0, 11, "x"), run(1, P, kMailing, 12, "T"),
        run(1, P, kMailing, 13, "D R"), run(1, P, kMailing, 14, "Y")}},
      {"CP437 letters",
       chosen(record("\x8e\x99\x9a", "S", "C", "Q", "Z"),
              record("Zo\x89 M\x81ller", "T", "D", "R", "\xe1\xff")),
       1,
       {run(1, F, kLeft, 1, "\x8e\x99\x9a"), run(1, F, kLeft, 2, "S"), run(1, F, kLeft, 3, "C Q"),
        run(1, F, kLeft, 4, "Z"), run(1, P, kMailing, 10, "Zo\x89 M\x81ller"),
        run(1, P, kMailing, 11, "T"), run(1, P, kMailing, 12, "D R"),
        run(1, P, kMailing, 13, "\xe1")}},
  };
  RoundMetrics metrics;
  for (const EnvelopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = envelopeBytes(c.books);
    EXPECT_EQ(describe(renderJobs(metrics, std::vector<std::string>(
                                               static_cast<std::size_t>(c.envelopes), stream))),
              c.lines);
    if (c.envelopes == 1) {
      EXPECT_EQ(describe(renderBytewise(metrics, stream)), c.lines);
    }
  }
}

// The text length holds 18 lines: a mailing address whose last line is the 18th stays on
// the envelope; one line more and that line starts the next page, on its first line.
TEST(PclRenderer, PerforationSkipAfterTheEighteenthLine) {
  const AddressRecord to = record("Ned", "Bay", "Orle", "MB", "R0B");
  const std::string x80(80, 'x'), x20(20, 'x'), s80(80, 's'), s20(20, 's');
  const std::string c80(80, 'c'), c20(20, 'c'), z80(80, 'z'), z20(20, 'z');
  RoundMetrics metrics;

  const Books fits = chosen(record(x80 + x20, s80 + s20, c80 + c20, "", z80 + z20), to);
  EXPECT_EQ(describe(renderJobs(metrics, {envelopeBytes(fits)})),
            (std::vector<std::string>{
                run(1, F, kLeft, 1, x80), run(1, F, kLeft, 2, x20), run(1, F, kLeft, 3, s80),
                run(1, F, kLeft, 4, s20), run(1, F, kLeft, 5, c80), run(1, F, kLeft, 6, c20),
                run(1, F, kLeft, 7, z80), run(1, F, kLeft, 8, z20), run(1, P, kMailing, 14, "Ned"),
                run(1, P, kMailing, 15, "Bay"), run(1, P, kMailing, 16, "Orle MB"),
                run(1, P, kMailing, 17, "R0B")}));

  const Books over = chosen(record(x80 + x80 + x20, s80 + s20, c80 + c20, "", z80 + z20), to);
  EXPECT_EQ(describe(renderJobs(metrics, {envelopeBytes(over)})),
            (std::vector<std::string>{
                run(1, F, kLeft, 1, x80), run(1, F, kLeft, 2, x80), run(1, F, kLeft, 3, x20),
                run(1, F, kLeft, 4, s80), run(1, F, kLeft, 5, s20), run(1, F, kLeft, 6, c80),
                run(1, F, kLeft, 7, c20), run(1, F, kLeft, 8, z80), run(1, F, kLeft, 9, z20),
                run(1, P, kMailing, 15, "Ned"), run(1, P, kMailing, 16, "Bay"),
                run(1, P, kMailing, 17, "Orle MB"), run(2, P, kMailing, 0, "R0B")}));
}

struct StreamCase {
  const char* name;
  std::string stream;
  std::vector<std::string> lines;
};

TEST(PclRenderer, StreamsOfBytes) {
  const StreamCase cases[] = {
      {"NUL prints nothing and takes no room", std::string("A\0B", 3), {run(1, F, kLeft, 0, "AB")}},
      {"control bytes without a use print nothing", "A\001\007\032B", {run(1, F, kLeft, 0, "AB")}},
      {"a stray ESC before a blank loses only the ESC", "A\x1b B", {run(1, F, kLeft, 0, "A B")}},
      {"ESC ESC starts the command at the second",
       "A\x1b\x1b(s1PB",
       {run(1, F, kLeft, 0, "A"), run(1, P, kLeft + 25 / 300.0, 0, "B")}},
      {"a byte outside the grammar ends the command unobeyed and counts as itself",
       "\x1b(s1\nB",
       {run(1, F, kLeft, 1, "B")}},
      {"data of a combined command is skipped, and the command goes on",
       "\x1b(s2wEE1PX",
       {run(1, P, kLeft, 0, "X")}},
      {"transparent print data is skipped", "\x1b&p3XabcD", {run(1, F, kLeft, 0, "D")}},
      {"a data count is held to 32767",
       "\x1b(s99999W" + std::string(32767, 'a') + "Z",
       {run(1, F, kLeft, 0, "Z")}},
      {"the secondary font by SO, the primary by SI",
       "\x1b)s1P\016A\017B",
       {run(1, P, kLeft, 0, "A"), run(1, F, kLeft + 20 / 300.0, 0, "B")}},
      {"an overstrike is centred only on the same line",
       "\x1b(s1PW\b\nn",
       {run(1, P, kLeft, 0, "W"), run(1, P, kLeft, 1, "n")}},
      {"tab stops every 8 cells of the font's pitch",
       "A\tB\x1b(s1P\tC",
       {run(1, F, kLeft, 0, "A"), run(1, F, kLeft + 8 / 12.0, 0, "B"),
        run(1, P, kLeft + 240 / 300.0, 0, "C")}},
      {"ESC E prints the page and restores the fonts",
       "\x1b(s1PA\033EB",
       {run(1, P, kLeft, 0, "A"), run(2, F, kLeft, 0, "B")}},
      {"form feeds with nothing marked give no page",
       "\f\fA\f\f\r\n\f",
       {run(1, F, kLeft, 0, "A")}},
      {"a line feed keeps the column, across the perforation too",
       "A" + std::string(17, '\n') + "B\nC",
       {run(1, F, kLeft, 0, "A"), run(1, F, kLeft + 1 / 12.0, 17, "B"),
        run(2, F, kLeft + 2 / 12.0, 0, "C")}},
      // 9.1 in hold 109 cells of 1/12 in; the 110th byte is dropped, and so is the rest of
      // the line until a carriage return, even a byte narrow enough for the room left.
      {"bytes past the right margin are dropped whole to the end of the line",
       std::string(110, 'x') + "\r\nNext",
       {run(1, F, kLeft, 0, std::string(109, 'x')), run(1, F, kLeft, 1, "Next")}},
      {"a proportional line is cut where its bytes stop fitting",
       "\x1b(s1P" + std::string(61, 'W') + "i\ri",
       {run(1, P, kLeft, 0, std::string(60, 'W')), run(1, P, kLeft, 0, "i")}},
      {"runs carry no leading or trailing blanks",
       "  A  B  \r\n   \r\n",
       {run(1, F, kLeft + 2 / 12.0, 0, "A  B")}},
  };
  RoundMetrics metrics;
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(renderJobs(metrics, {c.stream})), c.lines);
    EXPECT_EQ(describe(renderBytewise(metrics, c.stream)), c.lines);
  }
}

TEST(PclRenderer, EndOfJobFinishesAMarkedPageAndTheCursorCarriesOn) {
  RoundMetrics metrics;
  PclRenderer renderer(metrics);
  renderer.feed("\r\n\nAB");
  EXPECT_TRUE(renderer.takePages().empty());  // the page is not finished yet
  renderer.endJob();
  EXPECT_EQ(describe(renderer.takePages()), std::vector<std::string>{run(1, F, kLeft, 2, "AB")});
  EXPECT_TRUE(renderer.takePages().empty());  // pages are handed over once
  // The next job starts on the next page, at the column where the last one stopped.
  renderer.feed("C");
  renderer.endJob();
  EXPECT_EQ(describe(renderer.takePages()),
            std::vector<std::string>{run(1, F, kLeft + 2 / 12.0, 0, "C")});
}

TEST(PclRenderer, GarbageCannotGrowWithoutBound) {
  RoundMetrics metrics;
  PclRenderer renderer(metrics);
  // Printable bytes only: past the right margin nothing more is kept.
  renderer.feed(std::string(1'000'000, 'A'));
  renderer.endJob();
  std::vector<PrintedPage> pages = renderer.takePages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].texts.size(), 1u);
  EXPECT_EQ(pages[0].texts[0].text.size(), 109u);

  // Overstrikes on one spot: the page keeps at most its cap of bytes.
  std::string overstrikes = "\r";
  for (int i = 0; i < 20'000; ++i) overstrikes += "A\b";
  renderer.feed(overstrikes);
  renderer.endJob();
  pages = renderer.takePages();
  ASSERT_EQ(pages.size(), 1u);
  std::size_t bytes = 0;
  for (const PlacedText& text : pages[0].texts) bytes += text.text.size();
  EXPECT_EQ(bytes, PclRenderer::kMaxBytesPerPage);

  // Pages of one job beyond the cap are dropped and counted; the next job has its own.
  std::string manyPages;
  for (std::size_t i = 0; i < PclRenderer::kMaxPagesPerJob + 5; ++i) manyPages += "\rA\x0c";
  renderer.feed(manyPages);
  renderer.endJob();
  EXPECT_EQ(renderer.takePages().size(), PclRenderer::kMaxPagesPerJob);
  EXPECT_EQ(renderer.droppedPages(), 5u);
  renderer.feed("\rA\x0c");
  renderer.endJob();
  EXPECT_EQ(renderer.takePages().size(), 1u);
  EXPECT_EQ(renderer.droppedPages(), 5u);
}

// ---------------------------------------------------------------------------------------------
// With the fonts the program prints with.

class PclRendererWithFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = platform::EnvelopeFonts::find().release(); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  static platform::EnvelopeFonts* fonts_;
};
platform::EnvelopeFonts* PclRendererWithFonts::fonts_ = nullptr;

// The figures of a reference PCL 5 interpreter for the sample envelope, in inches.
TEST_F(PclRendererWithFonts, SampleEnvelopeAtTheReferenceFigures) {
  const std::vector<PrintedPage> pages =
      renderJobs(*fonts_, {envelopeBytes(sampleEnvelopeBooks())});
  ASSERT_EQ(pages.size(), 1u);
  const double returnBaselines[] = {0.792, 0.958, 1.125, 1.292};
  const double mailingBaselines[] = {2.292, 2.458, 2.625, 2.792};
  ASSERT_EQ(pages[0].texts.size(), 8u);
  for (std::size_t i = 0; i < 4; ++i) {
    const PlacedText& from = pages[0].texts[i];
    const PlacedText& to = pages[0].texts[i + 4];
    EXPECT_EQ(from.font, F);
    EXPECT_NEAR(from.x, 0.200, 0.0005);
    EXPECT_NEAR(from.baseline, returnBaselines[i], 0.0005);
    EXPECT_EQ(to.font, P);
    EXPECT_NEAR(to.x, 2.650, 0.0005);
    EXPECT_NEAR(to.baseline, mailingBaselines[i], 0.0005);
  }
}

// Times metrics at 12 pt in 1/300 in: A 722/1000 em -> 36, n 500 -> 25, W 944 -> 47,
// e acute 444 -> 22; the blank 15 whatever the face's own.
TEST_F(PclRendererWithFonts, ProportionalTextAdvancesByTheFont) {
  const StreamCase cases[] = {
      {"a fixed-pitch run after proportional text",
       "\x1b(s1PAnn\x1b(s0PLee\x82",
       {run(1, P, kLeft, 0, "Ann"), run(1, F, kLeft + (36 + 25 + 25) / 300.0, 0, "Lee\x82")}},
      {"blanks of 15/300 in, then a CP437 letter",
       "\x1b(s1P  A \x82W",
       {run(1, P, kLeft + 30 / 300.0, 0, "A \x82W")}},
      // 9.1 in = 2730/300 hold 58 W of 47/300.
      {"the 59th W crosses the right margin",
       "\x1b(s1P" + std::string(80, 'W'),
       {run(1, P, kLeft, 0, std::string(58, 'W'))}},
      {"a proportional backspace centres the overstrike",
       "\x1b(s1PW\bn",
       {run(1, P, kLeft, 0, "W"), run(1, P, kLeft + 11 / 300.0, 0, "n")}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PrintedPage> pages = renderJobs(*fonts_, {c.stream});
    EXPECT_EQ(describe(pages), c.lines);
  }
  const std::vector<PrintedPage> pages = renderJobs(*fonts_, {"\x1b(s1PAW\x82 n"});
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<double> expected = {0.2, 0.2 + 36 / 300.0, 0.2 + 83 / 300.0, 0.2 + 105 / 300.0,
                                        0.2 + 120 / 300.0};
  const std::vector<double> positions = glyphPositions(pages[0].texts.at(0), *fonts_);
  ASSERT_EQ(positions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(positions[i], expected[i], 1e-9);
}

}  // namespace
}  // namespace kestrun
