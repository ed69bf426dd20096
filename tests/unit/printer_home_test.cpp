// The envelope on the printer most homes have: an IPP Everywhere printer (ippeveprinter with
// its default formats, PWG raster and URF, and its default margins of 1/4 in), reached
// directly over ipp:// and through a CUPS `everywhere` queue of a private cupsd with the
// machine's own filters. What the printer received is read back as raster: every glyph of
// both addresses inked, no ink within the printer's margins, and the envelope turned the same
// way by both routes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printer_test_support.h"
#include "support/cups_daemon.h"
#include "support/printed_sheet.h"

namespace kestrun {
namespace {

using platform::LinuxPrinterPort;
using testing::CupsDaemon;
using testing::EnvelopeOnSheet;
using testing::HomePrinter;
using testing::ScopedEnvironment;

// The printer's margins for #10 envelopes, as it lists them: 635 hundredths of a millimetre.
constexpr double kMargin = 0.25;
constexpr double kPixel = 1 / 300.0;

// The addresses of a new user's first envelope: the return address starts at the printer's
// left margin, where the first letter of each line falls outside the printable area.
Books homeBooks() {
  Books books;
  books.returnBook.slots[1] = {"Margaret Holloway", "42 Birch Lane", "Halifax", "NS", "B0J 1T0"};
  books.mailingBook.slots[1] = {"Jonathan Pemberton", "1200 Wellington Street West", "Ottawa", "ON",
                                "K1Y 2Z8"};
  books.returnChoice = 1;
  books.mailingChoice = 1;
  return books;
}

class HomeSetUp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (*testing::kCupsd == '\0' || ::access(testing::kLpadmin, X_OK) != 0) {
      GTEST_SKIP() << "cupsd or lpadmin was not found when the build was configured";
    }
    if (!CupsDaemon::systemFiltersInstalled()) {
      GTEST_SKIP() << "the spooler's filters (cups, cups-filters) are not installed";
    }
    home_ = std::make_unique<HomePrinter>();
    if (!home_->ready()) GTEST_SKIP() << home_->problem();
    daemon_ = std::make_unique<CupsDaemon>(CupsDaemon::Filters::System);
    ASSERT_TRUE(daemon_->awaitReady()) << "cupsd did not start:\n" << daemon_->log();
    server_ = std::make_unique<ScopedEnvironment>("CUPS_SERVER", daemon_->socket());
    printerVariable_ = std::make_unique<ScopedEnvironment>("PRINTER", std::nullopt);
    lpdestVariable_ = std::make_unique<ScopedEnvironment>("LPDEST", std::nullopt);
    cupsSetServer(nullptr);  // forget a server from an earlier test of this process
    ASSERT_TRUE(daemon_->addQueue("Home", {"-v", home_->printer().uri(), "-m", "everywhere"}))
        << daemon_->log();
    ASSERT_TRUE(daemon_->awaitQueueReady("Home", "application/pdf")) << daemon_->log();
    fonts_ = platform::EnvelopeFonts::find();
  }

  // The envelope's page as the program lays it out, unmoved.
  PrintedPage page(const Books& books) const {
    PclRenderer renderer;
    renderer.feed(testing::envelopeBytes(books));
    renderer.endJob();
    std::vector<PrintedPage> pages = renderer.takePages();
    return pages.empty() ? PrintedPage{} : pages.front();
  }

  // Prints one envelope to `target`; where the envelope lies on the sheet that the printer
  // received as its `document`th document.
  EnvelopeOnSheet printAndRead(
      const std::string& target, const Books& books, std::size_t document,
      platform::PrinterPortOptions options = testing::linkedPrintModule()) {
    ScopedEnvironment lpt1("KESTRUN_LPT1", target);
    LinuxPrinterPort port(options);
    PrinterChannel channel(port);
    EXPECT_EQ(testing::printOne(channel, books), ErrorCode::None) << daemon_->jobLog();
    channel.close();
    const std::vector<std::filesystem::path> documents = home_->awaitDocuments(document);
    if (documents.size() < document) {
      ADD_FAILURE() << "the printer has " << documents.size() << " documents\n"
                    << daemon_->jobLog();
      return {};
    }
    std::string error;
    const std::vector<testing::RasterSheet> sheets =
        testing::readRasterDocument(documents[document - 1].string(), error);
    if (sheets.size() != 1) {
      ADD_FAILURE() << documents[document - 1] << ": " << sheets.size() << " pages " << error;
      return {};
    }
    return testing::findEnvelope(sheets[0], page(books), *fonts_);
  }

  std::unique_ptr<HomePrinter> home_;
  std::unique_ptr<CupsDaemon> daemon_;
  std::unique_ptr<ScopedEnvironment> server_;
  std::unique_ptr<ScopedEnvironment> printerVariable_;
  std::unique_ptr<ScopedEnvironment> lpdestVariable_;
  std::unique_ptr<platform::EnvelopeFonts> fonts_;
};

void expectWholeAndInside(const EnvelopeOnSheet& sheet) {
  EXPECT_EQ(sheet.unprinted, std::vector<std::string>{});
  for (double edge : {sheet.top, sheet.rightEdge, sheet.bottom, sheet.left}) {
    EXPECT_GE(edge, kMargin - kPixel) << "ink within the printer's margins";
  }
}

TEST_F(HomeSetUp, BothRoutesPrintTheWholeEnvelopeInsideTheMarginsTurnedTheSameWay) {
  const EnvelopeOnSheet queued = printAndRead("cups:Home", homeBooks(), 1);
  const EnvelopeOnSheet direct = printAndRead(home_->printer().uri(), homeBooks(), 2);
  {
    SCOPED_TRACE("through the everywhere queue");
    expectWholeAndInside(queued);
  }
  {
    SCOPED_TRACE("directly over ipp://");
    expectWholeAndInside(direct);
  }
  // The printer lists no preference: landscape, the top of the envelope along the sheet's
  // left edge.
  EXPECT_EQ(queued.turn, platform::Turn::Landscape);
  EXPECT_EQ(direct.turn, platform::Turn::Landscape);
  // Moved the same, the least that keeps the ink inside: a pixel of the queue's 600 dpi
  // raster apart at most.
  EXPECT_NEAR(queued.right, direct.right, kPixel);
  EXPECT_NEAR(queued.down, direct.down, kPixel);
  EXPECT_GT(direct.right, 0);
}

TEST_F(HomeSetUp, TheTurnSettingTurnsBothRoutesTheOtherWay) {
  platform::PrinterPortOptions options = testing::linkedPrintModule();
  options.page.turn = platform::Turn::ReverseLandscape;
  const EnvelopeOnSheet queued = printAndRead("cups:Home", homeBooks(), 1, options);
  const EnvelopeOnSheet direct = printAndRead(home_->printer().uri(), homeBooks(), 2, options);
  for (const EnvelopeOnSheet* sheet : {&queued, &direct}) {
    expectWholeAndInside(*sheet);
    EXPECT_EQ(sheet->turn, platform::Turn::ReverseLandscape);
  }
}

TEST_F(HomeSetUp, TheShiftMovesTheInkThatFarOnEveryRoute) {
  // Half an inch right: past the margin already, so the margins add nothing.
  platform::PrinterPortOptions options = testing::linkedPrintModule();
  options.page.shiftRight = 0.5;
  options.page.shiftDown = -0.1;
  const EnvelopeOnSheet queued = printAndRead("cups:Home", homeBooks(), 1, options);
  const EnvelopeOnSheet direct = printAndRead(home_->printer().uri(), homeBooks(), 2, options);
  for (const EnvelopeOnSheet* sheet : {&queued, &direct}) {
    expectWholeAndInside(*sheet);
    EXPECT_EQ(sheet->turn, platform::Turn::Landscape);
  }
  // Directly, at the printer's 300 dpi: 150 dots further right and 30 up.
  EXPECT_EQ(std::lround(direct.right * 300), 150);
  EXPECT_EQ(std::lround(direct.down * 300), -30);
  // Through the queue, rasterised by the spooler at 600 dpi: the same to a dot at 300 dpi.
  EXPECT_NEAR(queued.right, 0.5, kPixel);
  EXPECT_NEAR(queued.down, -0.1, kPixel);
}

TEST_F(HomeSetUp, PclForcedOnAQueueWithoutPclIsRefusedWithWhatItTakes) {
  ScopedEnvironment lpt1("KESTRUN_LPT1", "pcl+cups:Home");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  EXPECT_EQ(testing::printOne(channel, homeBooks()), ErrorCode::DeviceUnavailable);
  channel.close();
  ASSERT_EQ(port.notes().size(), 1u);
  EXPECT_TRUE(port.notes()[0].starts_with("the CUPS queue Home takes no PCL (it lists "))
      << port.notes()[0];
  EXPECT_NE(port.notes()[0].find("application/pdf"), std::string::npos) << port.notes()[0];
  EXPECT_EQ(daemon_->jobStates("Home"), std::vector<int>{});
}

}  // namespace
}  // namespace kestrun
