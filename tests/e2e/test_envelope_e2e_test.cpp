// kestrun --test-envelope from the built binary: the calibration envelope on the printer of
// KESTRUN_LPT1 or of the settings file, read back from a PDF file (text by pdftotext, marks
// by pdftoppm) and from a file that takes the PCL stream; a printer that cannot take it ends
// with its error's message and status 1.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestrun_session.h"
#include "support/pdf_pages.h"

namespace {

using kestrun::testing::TempDirectory;
using kestrun::testing::writeFile;

using TestRun = kestrun::testing::Outcome;

// The test envelope printed from `dir`, its configuration folder `dir`/config, with standard
// input from /dev/null.
TestRun printTestEnvelope(const TempDirectory& dir, const std::vector<std::string>& environment) {
  std::vector<std::string> settings{"XDG_CONFIG_HOME=" + (dir.path() / "config").string()};
  settings.insert(settings.end(), environment.begin(), environment.end());
  kestrun::testing::ChildOptions options = kestrun::testing::programOptions(dir.path(), settings);
  options.unset = {"KESTRUN_LPT1", "CUPS_SERVER", "PRINTER", "LPDEST"};
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  options.input = null;
  const TestRun run = kestrun::testing::runProgram({"--test-envelope"}, std::move(options));
  ::close(null);
  return run;
}

bool inked(const kestrun::testing::GreyPicture& picture, double x, double y) {
  return picture.dark(static_cast<int>(x * 300), static_cast<int>(y * 300));
}

TEST(TestEnvelopeEndToEnd, APdfFileHoldsTheCalibrationEnvelope) {
  TempDirectory dir;
  const std::string pdf = (dir.path() / "test.pdf").string();
  const TestRun run = printTestEnvelope(dir, {"KESTRUN_LPT1=pdf:" + pdf});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::string info = kestrun::testing::toolOutput({"pdfinfo", pdf});
  EXPECT_NE(info.find("\nPage size:       684 x 297 pts\n"), std::string::npos) << info;
  const std::string text = kestrun::testing::toolOutput({"pdftotext", "-layout", pdf, "-"});
  for (const char* words : {"KESTRUN TEST ENVELOPE", "RETURN ADDRESS", "MAILING ADDRESS", "TOP",
                            "1 in", "20 mm", "turn: not turned", "shift-right: 0.00 in"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
  }
  // Not turned for a printer, it cannot say which end goes in first.
  EXPECT_EQ(text.find("IN FIRST"), std::string::npos);

  TempDirectory scratch;
  const kestrun::testing::GreyPicture page = kestrun::testing::renderPdfPage(pdf, 1, scratch);
  ASSERT_EQ(page.width, 2850);
  // The inch ruler along the top edge: a tick at every inch, none halfway between tenths.
  for (int inch = 1; inch <= 9; ++inch) {
    SCOPED_TRACE(inch);
    EXPECT_TRUE(inked(page, inch, 0.1));
    EXPECT_FALSE(inked(page, inch + 0.05, 0.1));
  }
  // The crosses where the addresses start: the first line of each, 0.20 in and 2.65 in from
  // the left edge, on the baselines of lines 2 and 11.
  for (const auto& [x, baseline] : {std::pair{0.2, 0.625 + 1 / 6.0}, {2.65, 0.625 + 10 / 6.0}}) {
    SCOPED_TRACE(x);
    EXPECT_TRUE(inked(page, x, baseline - 0.1));   // the upright arm
    EXPECT_TRUE(inked(page, x + 0.1, baseline));  // the level arm
  }
}

TEST(TestEnvelopeEndToEnd, TheSettingsFileChoosesThePrinterTheTurnAndTheShift) {
  TempDirectory dir;
  const std::string pdf = (dir.path() / "turned.pdf").string();
  std::filesystem::create_directories(dir.path() / "config/kestrun");
  writeFile(dir.path() / "config/kestrun/kestrun.conf",
            "printer = pdf:" + pdf + "\nturn = reverse-landscape\nshift-right = 0.5in\n");
  const TestRun run = printTestEnvelope(dir, {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The printer's portrait sheet, the envelope's top along its right edge.
  const std::string info = kestrun::testing::toolOutput({"pdfinfo", pdf});
  EXPECT_NE(info.find("\nPage size:       297 x 684 pts\n"), std::string::npos) << info;
  const std::string text = kestrun::testing::toolOutput({"pdftotext", pdf, "-"});
  for (const char* words : {"KESTRUN TEST ENVELOPE", "IN FIRST", "reverse-landscape (as set)",
                            "shift-right: 0.50 in (12.7 mm)"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << " in\n" << text;
  }
  TempDirectory scratch;
  const kestrun::testing::GreyPicture sheet = kestrun::testing::renderPdfPage(pdf, 1, scratch);
  ASSERT_EQ(sheet.width, 1238);
  // The return address's cross, 0.5 in further right: as read (0.7, 0.79), on the sheet 0.7 in
  // down from its top and 0.79 in from its right edge.
  const double baseline = 0.625 + 1 / 6.0;
  EXPECT_TRUE(inked(sheet, 4.125 - baseline + 0.1, 0.7));  // the upright arm, lying
  EXPECT_TRUE(inked(sheet, 4.125 - baseline, 0.8));        // the level arm, standing
  EXPECT_FALSE(inked(sheet, 4.125 - baseline + 0.1, 0.2));  // not where it was unshifted
}

TEST(TestEnvelopeEndToEnd, APclPrinterGetsItAsAJobOfItsOwn) {
  TempDirectory dir;
  const std::filesystem::path file = dir.path() / "printer.prn";
  const TestRun run = printTestEnvelope(dir, {"KESTRUN_LPT1=file:" + file.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string pcl = kestrun::testing::readFile(file);
  EXPECT_TRUE(pcl.starts_with("\x1b"
                              "E"))
      << pcl.substr(0, 20);
  EXPECT_TRUE(pcl.ends_with("\x0c\x1b"
                            "E"));
  for (const char* words : {"KESTRUN TEST ENVELOPE", "RETURN ADDRESS", "no turn or shift"}) {
    EXPECT_NE(pcl.find(words), std::string::npos) << words;
  }
}

TEST(TestEnvelopeEndToEnd, APrinterThatCannotTakeItEndsWithItsErrorAndStatusOne) {
  TempDirectory dir;
  const TestRun run = printTestEnvelope(dir, {"KESTRUN_LPT1=pdf:" +
                                          (dir.path() / "no-folder/test.pdf").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kestrun: Device unavailable\n");
}

}  // namespace
