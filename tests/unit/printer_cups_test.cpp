// LPT1 as a CUPS queue, against a private cupsd started for each test (support/cups_daemon.h):
// its own folders, a socket in a temporary folder, and a queue whose device is a file.

#include <cups/cups.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/printers/printer_port.h"
#include "printer_test_support.h"
#include "support/cups_daemon.h"
#include "support/ipp_printer.h"
#include "support/pdf_pages.h"
#include "support/printed_sheet.h"
#include "support/processes.h"

namespace kestrun {
namespace {

using platform::LinuxPrinterPort;
using testing::envelopeBytes;
using testing::printOne;
using testing::readFile;
using testing::sampleBooks;
using testing::ScopedEnvironment;
using testing::TempDirectory;

using testing::CupsDaemon;
using testing::kCupsd;
using testing::kCupsdisable;
using testing::kLpadmin;

class PrinterCups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (*kCupsd == '\0') GTEST_SKIP() << "cupsd was not found when the build was configured";
    daemon_ = std::make_unique<CupsDaemon>();
    ASSERT_TRUE(daemon_->awaitReady()) << "cupsd did not start:\n" << daemon_->log();
    server_ = std::make_unique<ScopedEnvironment>("CUPS_SERVER", daemon_->socket());
    printerVariable_ = std::make_unique<ScopedEnvironment>("PRINTER", std::nullopt);
    lpdestVariable_ = std::make_unique<ScopedEnvironment>("LPDEST", std::nullopt);
    cupsSetServer(nullptr);  // forget a server from an earlier test of this process
  }

  std::unique_ptr<CupsDaemon> daemon_;
  std::unique_ptr<ScopedEnvironment> server_;
  std::unique_ptr<ScopedEnvironment> printerVariable_;
  std::unique_ptr<ScopedEnvironment> lpdestVariable_;
};

TEST_F(PrinterCups, EachEnvelopeIsOneRawJobPrintedWhenItEnds) {
  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:envelopes");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  Books books = sampleBooks();
  ASSERT_EQ(printOne(channel, books), ErrorCode::None);
  const std::string first = envelopeBytes(books);
  // The device stays open, and yet the job is complete and printed.
  EXPECT_EQ(daemon_->awaitOutput(first), first) << daemon_->log();

  books.mailingBook.slots[4].name = "Second Envelope";
  const std::string second = envelopeBytes(books);
  ASSERT_EQ(printOne(channel, books), ErrorCode::None);
  EXPECT_EQ(daemon_->awaitOutput(second), second) << daemon_->log();
  channel.close();

  cups_job_t* jobs = nullptr;
  const int completed =
      cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "envelopes", 0, CUPS_WHICHJOBS_COMPLETED);
  cupsFreeJobs(completed, jobs);
  EXPECT_EQ(completed, 2);
}

TEST_F(PrinterCups, EmptyQueueNameIsTheDefaultDestination) {
  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, sampleBooks()), ErrorCode::None);
  const std::string expected = envelopeBytes(sampleBooks());
  EXPECT_EQ(daemon_->awaitOutput(expected), expected) << daemon_->log();
}

TEST_F(PrinterCups, UnsetMeansTheCupsDefaultDestination) {
  ScopedEnvironment lpt1("KESTRUN_LPT1", std::nullopt);
  platform::PrinterPortOptions options = testing::linkedPrintModule();
  options.defaultDevices = {"/dev/null"};  // there, but CUPS comes first
  LinuxPrinterPort port(options);
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, sampleBooks()), ErrorCode::None);
  const std::string expected = envelopeBytes(sampleBooks());
  EXPECT_EQ(daemon_->awaitOutput(expected), expected) << daemon_->log();
}

// The document format of a job, as the spooler recorded it.
std::string jobFormat(int job) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  ipp_attribute_t* format = ippFindAttribute(response, "document-format", IPP_TAG_MIMETYPE);
  std::string value = format != nullptr ? ippGetString(format, 0, nullptr) : "(none)";
  ippDelete(response);
  return value;
}

TEST_F(PrinterCups, QueueWithoutADriverIsSentTheRawStream) {
  if (::access(kLpadmin, X_OK) != 0) GTEST_SKIP() << "lpadmin (cups-client) is not installed";
  // The packaged daemon prints nothing of a raw job to a file device and has no network
  // backend that a test printer could take the stream from, so what the spooler recorded of
  // the job tells what it was sent.
  ASSERT_TRUE(daemon_->addQueue("raw", {"-v", "file:///dev/null"})) << daemon_->log();
  ASSERT_TRUE(daemon_->awaitQueueReady("raw")) << daemon_->log();
  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:raw");
  // The raw stream needs no page: no font is even looked for.
  int lookedFor = 0;
  LinuxPrinterPort port(testing::printModuleFindingFontsWith([&] {
    ++lookedFor;
    return platform::EnvelopeFonts::find();
  }));
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, sampleBooks()), ErrorCode::None);
  EXPECT_EQ(jobFormat(1), "application/vnd.cups-raw") << daemon_->log();
  EXPECT_EQ(lookedFor, 0);

  // The page forced: a PDF for the spooler to convert.
  ScopedEnvironment forced("KESTRUN_LPT1", "page+cups:raw");
  LinuxPrinterPort pagePort(testing::linkedPrintModule());
  PrinterChannel pageChannel(pagePort);
  ASSERT_EQ(printOne(pageChannel, testing::plainBooks()), ErrorCode::None);
  EXPECT_EQ(jobFormat(2), "application/pdf") << daemon_->log();
}

// A paused queue is a spooler that holds the jobs it takes until it goes on: the envelope has
// been taken, and the end of the run says where it waits.
TEST_F(PrinterCups, PausedQueueTakesTheEnvelopeAndHoldsIt) {
  if (::access(kCupsdisable, X_OK) != 0)
    GTEST_SKIP() << "cupsdisable (cups-client) is not installed";
  ASSERT_TRUE(daemon_->pauseQueue("envelopes", "out of envelopes")) << daemon_->log();
  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:envelopes");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  EXPECT_EQ(printOne(channel, sampleBooks()), ErrorCode::None);
  channel.close();
  EXPECT_EQ(port.notes(), (std::vector<std::string>{
                              "the CUPS queue envelopes is paused (out of envelopes): 1 envelope "
                              "of this run waits in it"}));
  EXPECT_EQ(daemon_->jobStates("envelopes"), (std::vector<int>{3}));
  EXPECT_EQ(readFile(daemon_->output()), "");
}

// A job that the spooler stops after it took it (its filter fails) is no success: it fails the
// next envelope, as a printer's next write would fail, and the last one of a run is noted.
TEST_F(PrinterCups, JobThatTheSpoolerStopsIsNeverASuccess) {
  if (::access(kLpadmin, X_OK) != 0) GTEST_SKIP() << "lpadmin (cups-client) is not installed";
  std::string failing = testing::kPassthroughQueueDescription;
  failing.replace(failing.find("0 passthrough"), 13, "0 failing");
  testing::writeText(daemon_->folder("failing.ppd"), failing);
  testing::writeText(daemon_->folder("bin/filter/failing"), "#!/bin/sh\nexit 1\n", 0755);
  ASSERT_TRUE(daemon_->addQueue("failing",
                                {"-v", "file:///dev/null", "-P", daemon_->folder("failing.ppd")}))
      << daemon_->log();
  ASSERT_TRUE(daemon_->awaitQueueReady("failing")) << daemon_->log();
  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:failing");
  // The spooler stops the job (job-state 6), holding it unprinted.
  const auto awaitStopped = [&](std::size_t jobs) {
    for (int wait = 0; wait < 1000; ++wait) {
      const std::vector<int> states = daemon_->jobStates("failing");
      if (states.size() == jobs && states.back() == 6) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  {
    LinuxPrinterPort port(testing::linkedPrintModule());
    PrinterChannel channel(port);
    ASSERT_EQ(printOne(channel, sampleBooks()), ErrorCode::None);  // taken
    ASSERT_TRUE(awaitStopped(1)) << daemon_->jobLog();
    EXPECT_EQ(printOne(channel, sampleBooks()), ErrorCode::DeviceIOError);
  }
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, sampleBooks()), ErrorCode::None);
  channel.close();  // waits for the job's end
  EXPECT_EQ(port.notes(),
            (std::vector<std::string>{"the CUPS queue failing stopped the last envelope"}));
}

TEST_F(PrinterCups, DriverlessQueueGetsTheRenderedPageForItsPrinter) {
  for (const char* program : {testing::kIppEvePrinter, testing::kDbusDaemon, kLpadmin}) {
    if (::access(program, X_OK) != 0)
      GTEST_SKIP() << "ippeveprinter, dbus-daemon or lpadmin is not installed";
  }
  testing::PrivateSystemBus bus;
  ASSERT_TRUE(bus.up());
  testing::IppEvePrinter printer(bus, {{"application/pdf"}, "", ""});
  ASSERT_TRUE(printer.awaitReady());
  ASSERT_TRUE(daemon_->addQueue("driverless", {"-v", printer.uri(), "-m", "everywhere"}))
      << daemon_->log();
  ASSERT_TRUE(daemon_->awaitQueueReady("driverless", "application/pdf")) << daemon_->log();

  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:driverless");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, testing::plainBooks()), ErrorCode::None) << daemon_->log();
  std::vector<std::filesystem::path> documents;
  for (int wait = 0; wait < 1000 && documents.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    documents = printer.documents();
  }
  ASSERT_EQ(documents.size(), 1u) << daemon_->log();
  // The PDF as it was sent: the printer's portrait sheet with the envelope turned on it.
  const auto fonts = platform::EnvelopeFonts::find();
  TempDirectory scratch;
  const testing::RasterSheet sheet = testing::pdfSheet(documents[0].string(), 1, 300, scratch);
  testing::expectWholeEnvelope(
      testing::findEnvelope(sheet, testing::layOut({envelopeBytes(testing::plainBooks())}).at(0),
                            *fonts),
      platform::Turn::Landscape, 0.25, 300);
}

TEST_F(PrinterCups, SpoolerThatStopsAnsweringTimesOut) {
  const std::string envelope = envelopeBytes(sampleBooks());
  const auto bytes =
      std::span(reinterpret_cast<const std::uint8_t*>(envelope.data()), envelope.size());
  platform::PrinterPortOptions options = testing::linkedPrintModule();
  options.timeout = std::chrono::milliseconds(500);
  options.defaultDevices = {"/dev/null"};  // not taken while CUPS may have a default
  struct Case {
    const char* what;
    std::optional<std::string> target;
    bool stopsWithinTheEnvelope;
  };
  const Case cases[] = {
      {"before the envelope", "cups:envelopes", false},
      {"before the envelope, the default destination", std::nullopt, false},
      {"between the envelope's first byte and its end", "cups:envelopes", true},
      {"between the first byte and the end of an envelope sent as a page", "page+cups:envelopes",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnvironment lpt1("KESTRUN_LPT1", c.target);
    LinuxPrinterPort port(options);
    if (c.stopsWithinTheEnvelope) {
      ASSERT_EQ(port.open(), ErrorCode::None);
      ASSERT_EQ(port.write(bytes), ErrorCode::None) << daemon_->log();
      daemon_->pause();
      EXPECT_EQ(port.endJob(), ErrorCode::DeviceTimeout);
    } else {
      daemon_->pause();
      ErrorCode error = port.open();
      if (error == ErrorCode::None) error = port.write(bytes);
      if (error == ErrorCode::None) error = port.endJob();
      EXPECT_EQ(error, ErrorCode::DeviceTimeout);
    }
    daemon_->resume();
  }
}

TEST_F(PrinterCups, MissingQueueIsUnavailable) {
  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:no-such-queue");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  EXPECT_EQ(printOne(channel, sampleBooks()), ErrorCode::DeviceUnavailable);
}

}  // namespace
}  // namespace kestrun
