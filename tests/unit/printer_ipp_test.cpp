// LPT1 as an IPP Everywhere printer, end to end against ippeveprinter: what it is sent for the
// formats it lists, what it received, and the failures of printers that are not there, stop,
// abort the job or never answer.

#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "printer_test_support.h"
#include "support/hostile_ipp_printer.h"
#include "support/ipp_printer.h"
#include "support/pdf_pages.h"
#include "support/processes.h"

namespace kestrun {
namespace {

using platform::LinuxPrinterPort;
using testing::envelopeBytes;
using testing::IppEvePrinter;
using testing::IppPrinterSetup;
using testing::linkedPrintModule;
using testing::plainBooks;
using testing::printOne;
using testing::PrivateSystemBus;
using testing::readFile;
using testing::sampleBooks;
using testing::ScopedEnvironment;
using testing::TempDirectory;

// A PWG raster document of one #10 envelope page: the envelope fed short edge first (4.125 in
// across, 9.5 in down) at a listed resolution, with ink where each line is and nowhere between
// the two addresses.
void expectPwgRasterEnvelope(const std::string& path,
                             const std::vector<testing::ExpectedLine>& lines) {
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
    for (const testing::ExpectedLine& line : lines) {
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

class IppPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {testing::kIppEvePrinter, testing::kDbusDaemon}) {
      if (::access(program, X_OK) != 0)
        GTEST_SKIP() << "ippeveprinter or dbus-daemon is not installed";
    }
    bus_ = std::make_unique<PrivateSystemBus>();
    ASSERT_TRUE(bus_->up()) << "dbus-daemon did not start";
  }

  std::unique_ptr<IppEvePrinter> startPrinter(const IppPrinterSetup& setup) {
    auto printer = std::make_unique<IppEvePrinter>(*bus_, setup);
    EXPECT_TRUE(printer->awaitReady()) << "ippeveprinter did not start";
    return printer;
  }

  // Prints `count` envelopes of `books` in one run on `target`; the error that ended it.
  ErrorCode print(const std::string& target, const Books& books, int count = 1,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    ScopedEnvironment lpt1("KESTRUN_LPT1", target);
    platform::PrinterPortOptions options = linkedPrintModule();
    options.timeout = timeout;
    LinuxPrinterPort port(options);
    PrinterChannel channel(port);
    for (int i = 0; i < count; ++i) {
      const ErrorCode error = printOne(channel, books);
      if (error != ErrorCode::None) return error;
    }
    channel.close();
    return ErrorCode::None;
  }

  std::unique_ptr<PrivateSystemBus> bus_;
};

// What the printer keeps of a job's request: its media.
std::string jobMedia(const IppEvePrinter& printer, int job) {
  http_t* http = httpConnect2("localhost", printer.port(), nullptr, AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (http == nullptr) return "(no connection)";
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer.uri().c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
  std::string media = "(none)";
  if (ipp_attribute_t* found = ippFindAttribute(response, "media", IPP_TAG_ZERO)) {
    media = ippGetString(found, 0, nullptr);
  } else if (ipp_attribute_t* collection =
                 ippFindAttribute(response, "media-col", IPP_TAG_BEGIN_COLLECTION)) {
    ipp_t* col = ippGetCollection(collection, 0);
    if (ipp_attribute_t* size = ippFindAttribute(col, "media-size-name", IPP_TAG_ZERO)) {
      media = ippGetString(size, 0, nullptr);
    }
  }
  ippDelete(response);
  httpClose(http);
  return media;
}

TEST_F(IppPrinting, PdfPrinterGetsTheRenderedPagesOneJobPerEnvelope) {
  auto printer = startPrinter({{"application/pdf"}, "", ""});
  ASSERT_EQ(print(printer->uri(), plainBooks(), 2), ErrorCode::None);
  const auto documents = printer->documents();
  ASSERT_EQ(documents.size(), 2u);
  for (std::size_t job = 0; job < documents.size(); ++job) {
    SCOPED_TRACE(documents[job].string());
    // The second envelope of the run starts a line lower, as the printer would print it.
    testing::expectPdfPages(documents[job].string(),
                            {testing::plainEnvelopeLines(static_cast<int>(job))});
    EXPECT_EQ(jobMedia(*printer, static_cast<int>(job) + 1), "na_number-10_4.125x9.5in");
  }
}

TEST_F(IppPrinting, RasterOnlyPrinterGetsPwgRasterAtAListedResolution) {
  auto printer = startPrinter({{"image/pwg-raster"}, "", ""});
  ASSERT_EQ(print(printer->uri(), plainBooks()), ErrorCode::None);
  const auto documents = printer->documents();
  ASSERT_EQ(documents.size(), 1u);
  expectPwgRasterEnvelope(documents[0].string(), testing::plainEnvelopeLines(0));
}

TEST_F(IppPrinting, PclPrinterGetsTheStreamByteForByte) {
  auto printer = startPrinter({{"application/vnd.hp-PCL", "application/pdf"}, "", ""});
  const Books books = sampleBooks();
  ASSERT_EQ(print(printer->uri(), books, 2), ErrorCode::None);
  const auto documents = printer->documents();
  ASSERT_EQ(documents.size(), 2u);
  for (const auto& document : documents) EXPECT_EQ(readFile(document), envelopeBytes(books));
}

TEST_F(IppPrinting, ForcedFormatWinsOverWhatThePrinterPrefers) {
  auto printer = startPrinter({{"application/vnd.hp-PCL", "application/pdf"}, "", ""});
  ASSERT_EQ(print("page+" + printer->uri(), plainBooks()), ErrorCode::None);
  ASSERT_EQ(printer->documents().size(), 1u);
  testing::expectPdfPages(printer->documents()[0].string(), {testing::plainEnvelopeLines(0)});
  // PCL forced on a printer that takes none: it refuses the job.
  auto other = startPrinter({{"application/pdf"}, "", ""});
  EXPECT_EQ(print("pcl+" + other->uri(), plainBooks()), ErrorCode::DeviceUnavailable);
  EXPECT_TRUE(other->documents().empty());
}

TEST_F(IppPrinting, WithoutFontsOnlyAPrinterThatTakesPclCanPrint) {
  TempDirectory noFonts;
  auto pcl = startPrinter({{"application/vnd.hp-PCL"}, "", ""});
  auto pdf = startPrinter({{"application/pdf"}, "", ""});
  const Books books = sampleBooks();
  {
    // The raw stream needs no page: no font is even looked for.
    int lookedFor = 0;
    ScopedEnvironment lpt1("KESTRUN_LPT1", pcl->uri());
    LinuxPrinterPort port(testing::printModuleFindingFontsWith([&] {
      ++lookedFor;
      return platform::EnvelopeFonts::findIn({noFonts.path()});
    }));
    PrinterChannel channel(port);
    ASSERT_EQ(printOne(channel, books), ErrorCode::None);
    ASSERT_EQ(printOne(channel, books), ErrorCode::None);
    channel.close();
    EXPECT_TRUE(port.notes().empty());
    EXPECT_EQ(lookedFor, 0);
  }
  ASSERT_EQ(pcl->documents().size(), 2u);
  EXPECT_EQ(readFile(pcl->documents()[1]), envelopeBytes(books));

  ScopedEnvironment lpt1("KESTRUN_LPT1", pdf->uri());
  LinuxPrinterPort port(testing::printModuleWithFontsIn({noFonts.path()}));
  PrinterChannel channel(port);
  EXPECT_EQ(printOne(channel, books), ErrorCode::DeviceUnavailable);
  EXPECT_EQ(port.notes(), std::vector<std::string>{testing::kNoFontsNote});
  EXPECT_TRUE(pdf->documents().empty());
}

TEST_F(IppPrinting, PrintersThatCannotBeReachedOrTakeNothingOfOurs) {
  auto urfOnly = startPrinter({{"image/urf"}, "", ""});
  const int nobody = testing::freeLoopbackPort();
  const std::pair<std::string, ErrorCode> cases[] = {
      {"ipp://localhost:" + std::to_string(nobody) + "/ipp/print", ErrorCode::DeviceUnavailable},
      {"ipp://no-such-printer.invalid/ipp/print", ErrorCode::DeviceUnavailable},
      {"ipp://localhost:" + std::to_string(urfOnly->port()) + "/ipp/elsewhere",
       ErrorCode::DeviceUnavailable},
      {urfOnly->uri(), ErrorCode::DeviceUnavailable},  // lists no format that can be sent
      {"ipp:///ipp/print", ErrorCode::DeviceUnavailable},
  };
  for (const auto& [uri, expected] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(print(uri, plainBooks()), expected);
  }
  EXPECT_TRUE(urfOnly->documents().empty());
}

// The state of a job, as the printer tells it.
int jobState(const IppEvePrinter& printer, int job) {
  http_t* http = httpConnect2("localhost", printer.port(), nullptr, AF_UNSPEC,
                              HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  if (http == nullptr) return 0;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               printer.uri().c_str());
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ipp_t* response = cupsDoRequest(http, request, "/ipp/print");
  ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
  const int value = state != nullptr ? ippGetInteger(state, 0) : 0;
  ippDelete(response);
  httpClose(http);
  return value;
}

TEST_F(IppPrinting, JobThatThePrinterAbortsFailsTheNextEnvelope) {
  auto printer = startPrinter({{"application/pdf"}, "/bin/false", ""});
  ScopedEnvironment lpt1("KESTRUN_LPT1", printer->uri());
  LinuxPrinterPort port(linkedPrintModule());
  PrinterChannel channel(port);
  // Taken, as a printer takes the bytes of a job into its buffer.
  ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  for (int wait = 0; wait < 1000 && jobState(*printer, 1) != IPP_JSTATE_ABORTED; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(jobState(*printer, 1), IPP_JSTATE_ABORTED);
  EXPECT_EQ(printOne(channel, plainBooks()), ErrorCode::DeviceIOError);
  EXPECT_EQ(printer->documents().size(), 1u) << "no envelope after the failure";
}

TEST_F(IppPrinting, LastEnvelopeThatThePrinterAbortsIsNotedWhenTheRunEnds) {
  struct Case {
    const char* command;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"/bin/false", {"the printer aborted the last envelope"}},
      {"/bin/true", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto printer = startPrinter({{"application/pdf"}, c.command, ""});
    ScopedEnvironment lpt1("KESTRUN_LPT1", printer->uri());
    LinuxPrinterPort port(linkedPrintModule());
    PrinterChannel channel(port);
    ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
    // The run ends while the printer is still at the job: its end is waited for.
    channel.close();
    EXPECT_EQ(port.notes(), c.notes);
    EXPECT_EQ(jobState(*printer, 1), c.notes.empty() ? IPP_JSTATE_COMPLETED : IPP_JSTATE_ABORTED);
  }
}

TEST_F(IppPrinting, IppsTrustsANewCertificateOnceAndRefusesAnotherOneLater) {
  TempDirectory keys;
  TempDirectory home;
  {
    auto printer = startPrinter({{"application/pdf"}, "", keys.path().string()});
    ASSERT_EQ(testing::printAsUserWithHome(printer->uri("ipps"), home), 0);
    ASSERT_EQ(testing::printAsUserWithHome(printer->uri("ipps"), home), 0);  // the same one again
    EXPECT_EQ(printer->documents().size(), 2u);
  }
  // Another certificate for the same host: somebody else may be answering.
  auto impostor = startPrinter({{"application/pdf"}, "", ""});
  EXPECT_EQ(testing::printAsUserWithHome(impostor->uri("ipps"), home),
            static_cast<int>(ErrorCode::DeviceUnavailable));
  EXPECT_TRUE(impostor->documents().empty());
}

TEST_F(IppPrinting, IppsToTls13PrintersThatSendSessionTicketsPrints) {
  // OpenSSL's TLS server, in front of the printer, sends two session tickets after a TLS 1.3
  // handshake; libcups then tells of no data yet ("try again"), which is no timeout.
  auto printer = startPrinter({{"application/pdf"}, "", ""});
  struct Case {
    const char* what;
    int tickets;
    int newestVersion;
  };
  const Case cases[] = {
      {"TLS 1.3 with OpenSSL's two session tickets", 2, TLS1_3_VERSION},
      {"TLS 1.3 without tickets", 0, TLS1_3_VERSION},
      {"TLS 1.2", 2, TLS1_2_VERSION},
  };
  std::size_t printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TlsFrontDoor front(printer->port(), c.tickets, c.newestVersion);
    TempDirectory home;  // where the new certificate is remembered
    EXPECT_EQ(testing::printAsUserWithHome(front.uri(), home), 0);
    EXPECT_GE(front.handshakes(), 1);
    EXPECT_EQ(printer->documents().size(), ++printed);
  }
}

// A printer that answers every request with the state it is given, or never answers at all:
// the states that ippeveprinter cannot be put in.
class StateOnlyPrinter {
 public:
  StateOnlyPrinter(int state, std::vector<std::string> reasons, bool silent = false)
      : state_(state), reasons_(std::move(reasons)), silent_(silent) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(fd_, 4);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StateOnlyPrinter() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  StateOnlyPrinter(const StateOnlyPrinter&) = delete;
  StateOnlyPrinter& operator=(const StateOnlyPrinter&) = delete;

  std::string uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }
  int jobsAsked() const { return jobs_; }

 private:
  void serve() {
    for (;;) {
      http_t* http = httpAcceptConnection(fd_, 1);
      if (http == nullptr) return;
      while (!silent_ && answer(http)) {
      }
      if (silent_) {
        // Holds the connection without a word until the test is over.
        char byte;
        while (::recv(httpGetFd(http), &byte, 1, 0) > 0) {
        }
      }
      httpClose(http);
    }
  }

  bool answer(http_t* http) {
    char resource[1024];
    if (httpReadRequest(http, resource, sizeof resource) != HTTP_STATE_POST) return false;
    http_status_t status;
    while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
    }
    if (status != HTTP_STATUS_OK) return false;
    ipp_t* request = ippNew();
    if (ippRead(http, request) != IPP_STATE_DATA) {
      ippDelete(request);
      return false;
    }
    if (ippGetOperation(request) == IPP_OP_PRINT_JOB) ++jobs_;
    char drain[4096];
    while (httpRead2(http, drain, sizeof drain) > 0) {
    }
    ipp_t* response = ippNewResponse(request);
    ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_MIMETYPE, "document-format-supported", 1,
                  nullptr, std::array<const char*, 1>{"application/pdf"}.data());
    ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", state_);
    std::vector<const char*> reasons;
    for (const std::string& reason : reasons_) reasons.push_back(reason.c_str());
    ippAddStrings(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                  static_cast<int>(reasons.size()), nullptr, reasons.data());
    ippDelete(request);
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
    httpSetLength(http, ippLength(response));
    const bool sent =
        httpWriteResponse(http, HTTP_STATUS_OK) == 0 && ippWrite(http, response) == IPP_STATE_DATA;
    ippDelete(response);
    return sent;
  }

  int state_;
  std::vector<std::string> reasons_;
  bool silent_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> jobs_ = 0;
};

TEST_F(IppPrinting, StoppedPrinterGivesTheReasonItStopped) {
  const std::pair<std::vector<std::string>, ErrorCode> cases[] = {
      {{"media-empty-error"}, ErrorCode::OutOfPaper},
      {{"toner-low-warning", "media-needed"}, ErrorCode::OutOfPaper},
      {{"door-open-error", "media-empty-report"}, ErrorCode::OutOfPaper},
      {{"offline-report"}, ErrorCode::DeviceTimeout},
      {{"paused"}, ErrorCode::DeviceFault},
      {{"media-jam-error", "media-empty-warning"}, ErrorCode::DeviceFault},
  };
  for (const auto& [reasons, expected] : cases) {
    SCOPED_TRACE(reasons.front());
    StateOnlyPrinter printer(IPP_PSTATE_STOPPED, reasons);
    EXPECT_EQ(print(printer.uri(), plainBooks()), expected);
    EXPECT_EQ(printer.jobsAsked(), 0) << "no job goes to a stopped printer";
  }
}

TEST_F(IppPrinting, PrinterThatNeverAnswersTimesOut) {
  StateOnlyPrinter printer(IPP_PSTATE_IDLE, {"none"}, true);
  EXPECT_EQ(print(printer.uri(), plainBooks(), 1, std::chrono::milliseconds(500)),
            ErrorCode::DeviceTimeout);
}

}  // namespace
}  // namespace kestrun
