// The virtual PCL printer: the envelope streams that the program prints, and streams of
// printer commands, laid out as a PCL 5 printer with a #10 envelope in landscape prints them.
// Positions are in 1/300 in from the envelope's top left corner; the figures are those of a
// PCL 5 reference interpreter (GhostPCL) for the same streams.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "envelope/pcl_renderer.h"
#include "pcl_test_support.h"

namespace kestrun {
namespace {

using testing::describe;
using testing::envelopeBytes;
using testing::sampleEnvelopeBooks;

std::vector<PrintedPage> renderJobs(const std::vector<std::string>& jobs) {
  PclRenderer renderer;
  for (const std::string& job : jobs) {
    renderer.feed(job);
    renderer.endJob();
  }
  return renderer.takePages();
}

// The same stream fed one byte at a time: nothing of the layout may depend on how the bytes
// are split.
std::vector<PrintedPage> renderBytewise(const std::string& job) {
  PclRenderer renderer;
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
       {"p1 LG x=60.0 y=237.5 Margaret Oyelaran", "p1 LG x=60.0 y=287.5 14 Tamarack Lane",
        "p1 LG x=60.0 y=337.5 Fenwick Harbour NS", "p1 LG x=60.0 y=387.5 B0J 2K4",
        "p1 CG x=795.0 y=687.5 Dunmore Seed & Feed Co.", "p1 CG x=795.0 y=737.5 88 Station Street",
        "p1 CG x=795.0 y=787.5 Ashcombe SK", "p1 CG x=795.0 y=837.5 S0K 3P2"}},
      // The line end after ESC E leaves the next job one line lower.
      {"two envelopes in a run",
       chosen(plainFrom, plainTo),
       2,
       {"p1 LG x=60.0 y=237.5 Rona Fisk", "p1 LG x=60.0 y=287.5 9 Elm Row",
        "p1 LG x=60.0 y=337.5 Tarn QC", "p1 LG x=60.0 y=387.5 G0A 1B0",
        "p1 CG x=795.0 y=687.5 Ned Ostby", "p1 CG x=795.0 y=737.5 4 Bay Rd",
        "p1 CG x=795.0 y=787.5 Orle MB", "p1 CG x=795.0 y=837.5 R0B 2C0",
        "p2 LG x=60.0 y=287.5 Rona Fisk", "p2 LG x=60.0 y=337.5 9 Elm Row",
        "p2 LG x=60.0 y=387.5 Tarn QC", "p2 LG x=60.0 y=437.5 G0A 1B0",
        "p2 CG x=795.0 y=737.5 Ned Ostby", "p2 CG x=795.0 y=787.5 4 Bay Rd",
        "p2 CG x=795.0 y=837.5 Orle MB", "p2 CG x=795.0 y=887.5 R0B 2C0"}},
      // The form feed ejects the envelope, blank.
      {"empty envelope: a blank page", Books{}, 1, {"p1 blank"}},
      // 80 bytes fill a return line and leave an empty one; 31 bytes fill a mailing line.
      {"longest fields that fit",
       chosen(record(x80, "S", "C", "Q", "Z"), record(m31, "T", "D", "R", "Y")),
       1,
       {"p1 LG x=60.0 y=237.5 " + x80, "p1 LG x=60.0 y=337.5 S", "p1 LG x=60.0 y=387.5 C Q",
        "p1 LG x=60.0 y=437.5 Z", "p1 CG x=795.0 y=737.5 " + m31, "p1 CG x=795.0 y=837.5 T",
        "p1 CG x=795.0 y=887.5 D R", "p1 CG x=795.0 y=937.5 Y"}},
      // One byte more: the 81st goes to the next return line; a mailing text of 32 bytes
      // starts at the left margin below its line of blanks.
      {"one byte over each limit",
       chosen(record(x80 + "y", "S", "C", "Q", "Z"), record(m32, "T", "D", "R", "Y")),
       1,
       {"p1 LG x=60.0 y=237.5 " + x80, "p1 LG x=60.0 y=287.5 y", "p1 LG x=60.0 y=337.5 S",
        "p1 LG x=60.0 y=387.5 C Q", "p1 LG x=60.0 y=437.5 Z", "p1 CG x=60.0 y=787.5 " + m32,
        "p1 CG x=795.0 y=837.5 T", "p1 CG x=795.0 y=887.5 D R", "p1 CG x=795.0 y=937.5 Y"}},
      // A tab after "Attn:" goes to the next stop of 8 HMI (8 blanks of 15/300 in).
      {"a tab after Attn:",
       chosen(plainFrom, record("Attn:\tAccounts", "T", "D", "R", "Y")),
       1,
       {"p1 LG x=60.0 y=237.5 Rona Fisk", "p1 LG x=60.0 y=287.5 9 Elm Row",
        "p1 LG x=60.0 y=337.5 Tarn QC", "p1 LG x=60.0 y=387.5 G0A 1B0",
        "p1 CG x=795.0 y=687.5 Attn:", "p1 CG x=1020.0 y=687.5 Accounts", "p1 CG x=795.0 y=737.5 T",
        "p1 CG x=795.0 y=787.5 D R", "p1 CG x=795.0 y=837.5 Y"}},
      // 12 ejects the envelope; the rest goes on the next page from the top, at the same
      // horizontal position.
      {"a field holding 12",
       chosen(record("Ann\fBee", "S", "C", "Q", "Z"), plainTo),
       1,
       {"p1 LG x=60.0 y=237.5 Ann", "p2 LG x=135.0 y=187.5 Bee", "p2 LG x=60.0 y=237.5 S",
        "p2 LG x=60.0 y=287.5 C Q", "p2 LG x=60.0 y=337.5 Z", "p2 CG x=795.0 y=637.5 Ned Ostby",
        "p2 CG x=795.0 y=687.5 4 Bay Rd", "p2 CG x=795.0 y=737.5 Orle MB",
        "p2 CG x=795.0 y=787.5 R0B 2C0"}},
      // ESC E prints the page so far and starts again from the printer's defaults: Courier at
      // 10 characters an inch, until the mailing font.
      {"a field holding a reset",
       chosen(record("Rona", "Mid\033EAft", "C", "Q", "Z"), plainTo),
       1,
       {"p1 LG x=60.0 y=237.5 Rona", "p1 LG x=60.0 y=287.5 Mid", "p2 CO x=60.0 y=187.5 Aft",
        "p2 CO x=60.0 y=237.5 C Q", "p2 CO x=60.0 y=287.5 Z", "p2 CG x=795.0 y=587.5 Ned Ostby",
        "p2 CG x=795.0 y=637.5 4 Bay Rd", "p2 CG x=795.0 y=687.5 Orle MB",
        "p2 CG x=795.0 y=737.5 R0B 2C0"}},
      // A stroke weight in the return address carries into the mailing address, whose font
      // selection does not give one.
      {"bold carries on",
       chosen(record("Ann \x1b(s3BBold", "S", "C", "Q", "Z"), plainTo),
       1,
       {"p1 LG x=60.0 y=237.5 Ann", "p1 LGb x=160.0 y=237.5 Bold", "p1 LGb x=60.0 y=287.5 S",
        "p1 LGb x=60.0 y=337.5 C Q", "p1 LGb x=60.0 y=387.5 Z", "p1 CGb x=795.0 y=687.5 Ned Ostby",
        "p1 CGb x=795.0 y=737.5 4 Bay Rd", "p1 CGb x=795.0 y=787.5 Orle MB",
        "p1 CGb x=795.0 y=837.5 R0B 2C0"}},
      // 13 goes out as CR LF; a backspace steps back the last character's width and centres
      // the next on it.
      {"fields holding 13 and 8",
       chosen(record("ab\rcd", "xy\bz", "\bQ", "R", "Z"), record("e\bix", "T", "D", "R", "Y")),
       1,
       {"p1 LG x=60.0 y=237.5 ab", "p1 LG x=60.0 y=287.5 cd", "p1 LG x=60.0 y=337.5 xy",
        "p1 LG x=85.0 y=337.5 z", "p1 LG x=60.0 y=387.5 Q R", "p1 LG x=60.0 y=437.5 Z",
        "p1 CG x=795.0 y=737.5 e", "p1 CG x=799.0 y=737.5 i", "p1 CG x=817.0 y=737.5 x",
        "p1 CG x=795.0 y=787.5 T", "p1 CG x=795.0 y=837.5 D R", "p1 CG x=795.0 y=887.5 Y"}},
      // The PC-8 glyphs of the codes below 32 that are no printer controls, and of code page
      // 437's letters.
      {"PC-8 glyphs",
       chosen(record("\x01\x02\x03\x10\x11\x1e\x1f", "S", "C", "Q", "Z"),
              record("Zo\x89 M\x81ller", "\x18\x19\x1a\x1c", "D", "R", "\xe1\xff")),
       1,
       {"p1 LG x=60.0 y=237.5 ☺☻♥►◄▲▼", "p1 LG x=60.0 y=287.5 S", "p1 LG x=60.0 y=337.5 C Q",
        "p1 LG x=60.0 y=387.5 Z", "p1 CG x=795.0 y=687.5 Zoë Müller", "p1 CG x=795.0 y=737.5 ↑↓→∟",
        "p1 CG x=795.0 y=787.5 D R", "p1 CG x=795.0 y=837.5 ß\u00a0"}},
  };
  for (const EnvelopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = envelopeBytes(c.books);
    EXPECT_EQ(describe(renderJobs(
                  std::vector<std::string>(static_cast<std::size_t>(c.envelopes), stream))),
              c.lines);
    if (c.envelopes == 1) {
      EXPECT_EQ(describe(renderBytewise(stream)), c.lines);
    }
  }
}

struct StreamCase {
  const char* name;
  std::string stream;
  std::vector<std::string> lines;
};

// The grammar and the control codes.
TEST(PclRenderer, StreamsOfBytes) {
  const StreamCase cases[] = {
      {"NUL, BEL and VT print nothing and take no room",
       std::string("A\0\a\vB", 5),
       {"p1 CO x=60.0 y=187.5 AB"}},
      {"a stray ESC before a blank loses only the ESC", "A\x1b B", {"p1 CO x=60.0 y=187.5 A B"}},
      {"an unknown two-character escape loses only its ESC",
       "A\x1bQB",
       {"p1 CO x=60.0 y=187.5 AQB"}},
      {"ESC ESC starts the command at the second",
       "A\x1b\x1b(s1PB",
       {"p1 CO x=60.0 y=187.5 A", "p1 CG x=90.0 y=187.5 B"}},
      {"a byte outside the grammar ends the command unobeyed and counts as itself",
       "\x1b(s1\nB",
       {"p1 CO x=60.0 y=237.5 B"}},
      {"blanks and stray bytes inside a value are ignored",
       "\x1b(s 1 p4!101TA",
       {"p1 CG x=60.0 y=187.5 A"}},
      {"commands combined", "\x1b(s1p3b1SA", {"p1 CGbi x=60.0 y=187.5 A"}},
      {"data of a combined command is skipped, and the command goes on",
       "\x1b(s2wEE1PX",
       {"p1 CG x=60.0 y=187.5 X"}},
      // Raster graphics are not drawn (their data is skipped): a printer prints the row.
      {"raster data is skipped", "\x1b*b3WxyzD", {"p1 CO x=60.0 y=187.5 D"}},
      {"a data count may pass 32767",
       "\x1b(s40000W" + std::string(40000, 'a') + "Z",
       {"p1 CO x=60.0 y=187.5 Z"}},
      {"transparent print data prints every byte's glyph",
       "\x1b&p5X\x01\r\n\x1b\x7f"
       "D",
       {"p1 CO x=60.0 y=187.5 ☺♪◙←⌂D"}},
      {"display functions print the commands; CR ends the line",
       "\x1bYA\x1b&l0O\rB\x1bZC",
       {"p1 CO x=60.0 y=187.5 A←&l0O", "p1 CO x=60.0 y=237.5 B←ZC"}},
      {"tab stops every 8 HMI from the left margin",
       "A\tB\x1b(s1P\tC",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=300.0 y=187.5 B", "p1 CG x=420.0 y=187.5 C"}},
      {"every form feed ejects a page",
       "\f\fA\f",
       {"p1 blank", "p2 blank", "p3 CO x=60.0 y=187.5 A"}},
      {"a line feed keeps the column, across the perforation too",
       "A" + std::string(17, '\n') + "B\nC",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=90.0 y=1037.5 B", "p2 CO x=120.0 y=187.5 C"}},
      // The 110th character starts left of the right margin and prints whole; the rest of the
      // line is lost until a carriage return.
      {"past the right margin the line is cut",
       std::string(111, 'x') + "\r\nNext",
       {"p1 CO x=60.0 y=187.5 " + std::string(91, 'x'), "p1 CO x=60.0 y=237.5 Next"}},
      {"a proportional line is cut where a character crosses the margin",
       "\x1b(s1P" + std::string(60, 'W') + "ii\ri",
       {"p1 CG x=60.0 y=187.5 " + std::string(59, 'W'), "p1 CG x=60.0 y=187.5 i"}},
      {"wrap on: a character that would cross the margin starts a new line",
       "\x1b&s0C" + std::string(112, 'x'),
       {"p1 CO x=60.0 y=187.5 " + std::string(91, 'x'),
        "p1 CO x=60.0 y=237.5 " + std::string(21, 'x')}},
      {"runs carry no trailing blanks", "  A  B  \r\n   \r\n", {"p1 CO x=120.0 y=187.5 A  B"}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(renderJobs({c.stream})), c.lines);
    EXPECT_EQ(describe(renderBytewise(c.stream)), c.lines);
  }
}

// The commands that change what text prints or where, after the job's own font selections.
TEST(PclRenderer, CommandsAsAPcl5PrinterObeysThem) {
  const std::string mailing = "\x1b(s0p12h6T\r\n\x1b(s1p4101T\r\n";
  const StreamCase cases[] = {
      {"stroke weight, style and both",
       mailing + "A\x1b(s3BB\x1b(s1SC\x1b(s0BD",
       {"p1 CG x=60.0 y=287.5 A", "p1 CGb x=96.0 y=287.5 B", "p1 CGbi x=129.0 y=287.5 C",
        "p1 CGi x=162.0 y=287.5 D"}},
      {"typeface: Univers, Courier, Letter Gothic by its old number",
       mailing + "A\x1b(s4148TB\x1b(s0p10h3TC\x1b(s6TD",
       {"p1 CG x=60.0 y=287.5 A", "p1 UN x=96.0 y=287.5 B", "p1 CO x=127.0 y=287.5 C",
        "p1 LG14.4 x=157.0 y=287.5 D"}},
      {"pitch and height",
       mailing + "A\x1b(s14VB\x1b(s0p16.67HC",
       {"p1 CG x=60.0 y=287.5 A", "p1 CG14 x=96.0 y=287.5 B", "p1 CO7.18333 x=133.0 y=287.5 C"}},
      {"symbol sets: Roman-8, ISO Latin 1, an unknown one as Roman-8",
       mailing + "\xc5\x1b(8U\xc5\x1b(0N\xc5~\x1b(99Q\xc5",
       {"p1 CG x=60.0 y=287.5 ┼éÅ˜é"}},
      {"the default font",
       mailing + "A\x1b(3@B",
       {"p1 CG x=60.0 y=287.5 A", "p1 CO x=96.0 y=287.5 B"}},
      {"SO and SI: the secondary font, the printer's default until selected",
       mailing + "A\x0e"
                 "B\x1b)s1p4148T"
                 "C\x0f"
                 "D",
       {"p1 CG x=60.0 y=287.5 A", "p1 CO x=96.0 y=287.5 B", "p1 UN x=126.0 y=287.5 C",
        "p1 CG x=161.0 y=287.5 D"}},
      {"orientation: the page ends, the next is portrait, text runs down",
       mailing + "A\x1b&l0OB",
       {"p1 CG x=60.0 y=287.5 A", "p2 CG turn1 x=2662.5 y=75.0 B"}},
      {"reverse landscape",
       mailing + "A\x1b&l3OB",
       {"p1 CG x=60.0 y=287.5 A", "p2 CG turn2 x=2790.0 y=1049.5 B"}},
      // On letter in landscape, the first line is 1.5 in left of the envelope's edge.
      {"page size letter: laid out for letter on the envelope",
       "A\x1b&l2AB",
       {"p1 CO x=60.0 y=187.5 A", "p2 blank"}},
      // The tab stops at the right margin, which then cuts the line.
      {"left and right margins, and ESC 9",
       "\x1b&a10L\x1b&a15M\rA\tBCDEFGHIJ\x1b"
       "9\r\nK",
       {"p1 CO x=360.0 y=187.5 A", "p1 CO x=60.0 y=237.5 K"}},
      {"top margin and text length",
       "\x1b&l3E\x1b&l2FA\nB\nC",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=90.0 y=237.5 B", "p2 CO x=120.0 y=187.5 C"}},
      {"lines an inch, and VMI",
       "A\n\x1b&l8DB\n\x1b&l12CC\nD",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=90.0 y=237.5 B", "p1 CO x=120.0 y=275.0 C",
        "p1 CO x=150.0 y=350.0 D"}},
      {"HMI", "\x1b&k15HABC", {"p1 CO x=60.0 y=187.5 ABC"}},
      {"columns and rows, absolute and relative",
       "A\x1b&a20CB\x1b&a+5CC\x1b&a2RD\x1b&a-1RE",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=660.0 y=187.5 B", "p1 CO x=840.0 y=187.5 C",
        "p1 CO x=870.0 y=287.5 D", "p1 CO x=900.0 y=237.5 E"}},
      {"decipoints",
       "A\x1b&a720HB\x1b&a+360HC\x1b&a1800VD\x1b&a-90VE",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=360.0 y=187.5 B", "p1 CO x=540.0 y=187.5 C",
        "p1 CO x=570.0 y=900.0 D", "p1 CO x=600.0 y=862.5 E"}},
      {"units, and the unit of measure",
       "A\x1b*p300XB\x1b*p+150YC\x1b&u600D\x1b*p+300XD",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=360.0 y=187.5 B", "p1 CO x=390.0 y=337.5 C",
        "p1 CO x=570.0 y=337.5 D"}},
      {"push and pop",
       "A\x1b&f0S\x1b&a+3RB\x1b&f1SC",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=90.0 y=337.5 B", "p1 CO x=90.0 y=187.5 C"}},
      {"the half line feed",
       "A\x1b=B\x1b=C",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=90.0 y=212.5 B", "p1 CO x=120.0 y=237.5 C"}},
      {"line termination: LF is CR LF",
       "\x1b&k2GA\nB",
       {"p1 CO x=60.0 y=187.5 A", "p1 CO x=60.0 y=237.5 B"}},
      // 0.01 in thick, its middle 5/300 in below the baseline.
      {"fixed underline",
       "\x1b&d0DUnder\x1b&d@ Plain",
       {"p1 CO x=60.0 y=187.5 Under Plain", "p1 rule x=60.0 y=191.0 150.0x3.0"}},
      // A fifth of the largest em below the baseline.
      {"floating underline",
       mailing + "\x1b&d3DA\x1b(s24VB\x1b&d@",
       {"p1 CG x=60.0 y=287.5 A", "p1 CG24 x=96.0 y=287.5 B", "p1 rule x=60.0 y=306.0 99.0x3.0"}},
      {"perforation skip off: a line feed goes into the bottom margin",
       "\x1b&l0L" + std::string(20, '\n') + "A",
       {"p1 CO x=60.0 y=1187.5 A"}},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(renderJobs({c.stream})), c.lines);
    EXPECT_EQ(describe(renderBytewise(c.stream)), c.lines);
  }
}

// How far each glyph is from the one before, in 1/300 in: CG Times' widths rounded at the
// size rounded, each face's own; the cells of fixed-pitch fonts; blanks of the HMI.
TEST(PclRenderer, GlyphsAtTheWidthsOfThePrintersFonts) {
  const struct {
    const char* name;
    std::string stream;
    std::vector<double> steps;
  } cases[] = {
      {"CG Times",
       "\x1b(s1p4101TrBHDNU.,:;/'+=<>~\xab|X",
       {19, 31, 37, 37, 37, 37, 17, 17, 17, 17, 17, 17, 44, 44, 50, 50, 25, 44, 25}},
      {"CG Times bold", "\x1b(s1p3b4101TrBHW.iX", {22, 33, 39, 50, 17, 14}},
      {"CG Times italic", "\x1b(s1p1s4101TrBHW.iX", {19, 31, 36, 42, 17, 14}},
      {"Univers", "\x1b(s1p4148TrBHW.iX", {18, 31, 36, 50, 17, 12}},
      {"CG Times at 14 point", "\x1b(s1p14v4101TrBHW.iX", {21, 37, 43, 55, 19, 16}},
      {"CG Times at 7.5 point", "\x1b(s1p7.5v4101TrBHW.iX", {11, 20, 23, 29, 10, 9}},
      {"a blank of 15, a no-break space of its own width",
       "\x1b(s1p4101Ti i\xffi",
       {14 + 15, 14, 15}},
      {"Letter Gothic at 12 characters an inch", "\x1b(s0p12h6TiW X", {25, 25 + 25}},
      {"Courier at 16.67 characters an inch", "\x1b(s0p16.67h3TiW X", {18, 18 + 18}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PrintedPage> pages = renderJobs({c.stream});
    ASSERT_EQ(pages.size(), 1u);
    std::vector<double> xs;
    for (const PlacedText& text : pages[0].texts) {
      const std::vector<double> glyphs = testing::glyphXs(text);
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (text.text[i] != U' ') xs.push_back(glyphs[i]);
      }
    }
    std::vector<double> steps;
    for (std::size_t i = 1; i < xs.size(); ++i) {
      steps.push_back(std::round((xs[i] - xs[i - 1]) * 100) / 100);
    }
    EXPECT_EQ(steps, c.steps);
  }
}

// The text length holds 18 lines: a mailing address whose last line is the 18th stays on
// the envelope; one line more and that line starts the next page, on its first line.
TEST(PclRenderer, PerforationSkipAfterTheEighteenthLine) {
  const AddressRecord to = record("Ned", "Bay", "Orle", "MB", "R0B");
  const std::string x80(80, 'x'), x20(20, 'x'), s80(80, 's'), s20(20, 's');
  const std::string c80(80, 'c'), c20(20, 'c'), z80(80, 'z'), z20(20, 'z');

  // The line feed after the 18th line goes to the next envelope, and the form feed then feeds
  // that one out blank.
  const Books fits = chosen(record(x80 + x20, s80 + s20, c80 + c20, "", z80 + z20), to);
  const std::vector<PrintedPage> full = renderJobs({envelopeBytes(fits)});
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(describe(1, full[0].texts.back()), "p1 CG x=795.0 y=1037.5 R0B");
  EXPECT_EQ(describe({full[1]}), std::vector<std::string>{"p1 blank"});

  const Books over = chosen(record(x80 + x80 + x20, s80 + s20, c80 + c20, "", z80 + z20), to);
  const std::vector<PrintedPage> two = renderJobs({envelopeBytes(over)});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(describe(1, two[0].texts.back()), "p1 CG x=795.0 y=1037.5 Orle MB");
  EXPECT_EQ(describe({two[1]}), std::vector<std::string>{"p1 CG x=795.0 y=187.5 R0B"});
}

TEST(PclRenderer, EndOfJobFinishesAMarkedPageAndTheCursorCarriesOn) {
  PclRenderer renderer;
  renderer.feed("\r\n\nAB");
  EXPECT_TRUE(renderer.takePages().empty());  // the page is not finished yet
  renderer.endJob();
  EXPECT_EQ(describe(renderer.takePages()), std::vector<std::string>{"p1 CO x=60.0 y=287.5 AB"});
  EXPECT_TRUE(renderer.takePages().empty());  // pages are handed over once
  // The next job starts at the top of the next page, at the column where the last one
  // stopped; a job that marks nothing gives no page.
  renderer.feed("\n");
  renderer.endJob();
  EXPECT_TRUE(renderer.takePages().empty());
  renderer.feed("C");
  renderer.endJob();
  EXPECT_EQ(describe(renderer.takePages()), std::vector<std::string>{"p1 CO x=120.0 y=237.5 C"});
}

TEST(PclRenderer, GarbageCannotGrowWithoutBound) {
  PclRenderer renderer;
  // Printable bytes only: past the right margin nothing more is kept.
  renderer.feed(std::string(1'000'000, 'A'));
  renderer.endJob();
  std::vector<PrintedPage> pages = renderer.takePages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].texts.size(), 1u);
  EXPECT_EQ(pages[0].texts[0].text.size(), 91u);

  // Overstrikes on one spot: the page keeps at most its cap of marks.
  std::string overstrikes = "\r";
  for (int i = 0; i < 20'000; ++i) overstrikes += "A\b";
  renderer.feed(overstrikes);
  renderer.endJob();
  pages = renderer.takePages();
  ASSERT_EQ(pages.size(), 1u);
  std::size_t marks = 0;
  for (const PlacedText& text : pages[0].texts) marks += text.text.size();
  EXPECT_EQ(marks, PclRenderer::kMaxMarksPerPage);

  // Pages of one job beyond the cap are not kept, blank ones as others; the next job has its
  // own.
  renderer.feed(std::string(PclRenderer::kMaxPagesPerJob + 5, '\f'));
  renderer.endJob();
  EXPECT_EQ(renderer.takePages().size(), PclRenderer::kMaxPagesPerJob);
  renderer.feed("\rA\f");
  renderer.endJob();
  EXPECT_EQ(renderer.takePages().size(), 1u);
}

}  // namespace
}  // namespace kestrun
