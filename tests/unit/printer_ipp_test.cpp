// LPT1 as an IPP Everywhere printer, end to end against ippeveprinter: what it is sent for the
// formats it lists, what it received, and the failures of printers that are not there, stop,
// abort the job or never answer.

#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "printer_test_support.h"
#include "support/hostile_ipp_printer.h"
#include "support/ipp_printer.h"
#include "support/pdf_pages.h"
#include "support/printed_sheet.h"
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

// ippeveprinter's margins for every media: 1/4 in.
constexpr double kPrinterMargin = 0.25;

// A document that a printer received, a PDF or a raster, holds one sheet: the envelope of
// `page` on it whole, turned as the printer feeds it (landscape) and inside its margins.
void expectEnvelopeSheet(const std::filesystem::path& document, const PrintedPage& page,
                         const platform::EnvelopeFonts& fonts) {
  SCOPED_TRACE(document.string());
  std::vector<testing::RasterSheet> sheets;
  if (document.extension() == ".pdf") {
    const std::string info = testing::toolOutput({"pdfinfo", document.string()});
    EXPECT_NE(info.find("\nPage size:       297 x 684 pts\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nPages:           1\n"), std::string::npos) << info;
    TempDirectory scratch;
    sheets.push_back(testing::pdfSheet(document.string(), 1, 300, scratch));
  } else {
    std::string error;
    sheets = testing::readRasterDocument(document.string(), error);
    ASSERT_EQ(sheets.size(), 1u) << error;
    EXPECT_TRUE(sheets[0].dpi == 300 || sheets[0].dpi == 600) << sheets[0].dpi;
  }
  ASSERT_FALSE(sheets.empty());
  const testing::RasterSheet& sheet = sheets[0];
  // The printer's portrait sheet of a #10 envelope, to a pixel.
  EXPECT_NEAR(sheet.width, 4.125 * sheet.dpi, 1);
  EXPECT_NEAR(sheet.height, 9.5 * sheet.dpi, 1);
  testing::expectWholeEnvelope(testing::findEnvelope(sheet, page, fonts), platform::Turn::Landscape,
                               kPrinterMargin, sheet.dpi);
}

// The notes without those that say how far the margins moved an envelope.
std::vector<std::string> notesBesidesMoves(const std::vector<std::string>& notes) {
  std::vector<std::string> kept;
  for (const std::string& note : notes) {
    if (!note.starts_with("the envelope was moved ")) kept.push_back(note);
  }
  return kept;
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
    fonts_ = platform::EnvelopeFonts::find();
  }

  std::unique_ptr<IppEvePrinter> startPrinter(const IppPrinterSetup& setup) {
    auto printer = std::make_unique<IppEvePrinter>(*bus_, setup);
    EXPECT_TRUE(printer->awaitReady()) << "ippeveprinter did not start";
    return printer;
  }

  // Prints `count` envelopes of `books` in one run on `target`; the error that ended it. The
  // run's notes are kept in notes_.
  ErrorCode print(const std::string& target, const Books& books, int count = 1,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    ScopedEnvironment lpt1("KESTRUN_LPT1", target);
    platform::PrinterPortOptions options = linkedPrintModule();
    options.timeout = timeout;
    LinuxPrinterPort port(options);
    PrinterChannel channel(port);
    ErrorCode error = ErrorCode::None;
    for (int i = 0; i < count && error == ErrorCode::None; ++i) error = printOne(channel, books);
    channel.close();
    notes_ = port.notes();
    return error;
  }

  // The pages of `count` envelopes of `books` in one run, as the program lays them out.
  std::vector<PrintedPage> pagesOf(const Books& books, int count = 1) const {
    return testing::layOut(
        std::vector<std::string>(static_cast<std::size_t>(count), envelopeBytes(books)));
  }

  std::unique_ptr<PrivateSystemBus> bus_;
  std::unique_ptr<platform::EnvelopeFonts> fonts_;
  std::vector<std::string> notes_;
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
  // The media keyword, or the media-col's size, margins (top, right, bottom, left) and source.
  std::string media = "(none)";
  if (ipp_attribute_t* found = ippFindAttribute(response, "media", IPP_TAG_ZERO)) {
    media = ippGetString(found, 0, nullptr);
  } else if (ipp_attribute_t* collection =
                 ippFindAttribute(response, "media-col", IPP_TAG_BEGIN_COLLECTION)) {
    ipp_t* col = ippGetCollection(collection, 0);
    const auto integer = [](ipp_t* in, const char* name) {
      ipp_attribute_t* value = ippFindAttribute(in, name, IPP_TAG_INTEGER);
      return value != nullptr ? std::to_string(ippGetInteger(value, 0)) : std::string("-");
    };
    ipp_attribute_t* size = ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION);
    ipp_t* dimensions = size != nullptr ? ippGetCollection(size, 0) : nullptr;
    ipp_attribute_t* source = ippFindAttribute(col, "media-source", IPP_TAG_ZERO);
    media = integer(dimensions, "x-dimension") + "x" + integer(dimensions, "y-dimension") + " " +
            integer(col, "media-top-margin") + "/" + integer(col, "media-right-margin") + "/" +
            integer(col, "media-bottom-margin") + "/" + integer(col, "media-left-margin") + " " +
            (source != nullptr ? ippGetString(source, 0, nullptr) : "-");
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
  // The second envelope of the run starts a line lower, as the printer would print it.
  const std::vector<PrintedPage> pages = pagesOf(plainBooks(), 2);
  ASSERT_EQ(pages.size(), 2u);
  for (std::size_t job = 0; job < documents.size(); ++job) {
    expectEnvelopeSheet(documents[job], pages[job], *fonts_);
    // Its #10 envelope, in the tray that it lists for envelopes, with those margins.
    EXPECT_EQ(jobMedia(*printer, static_cast<int>(job) + 1),
              "10477x24130 635/635/635/635 by-pass-tray");
  }
  // The text stays text, for a reader of the PDF.
  const std::string text = testing::toolOutput({"pdftotext", documents[0].string(), "-"});
  for (const char* line : {"Ada Hill", "12 Fern Row", "Lena Marchand", "88 Rue Cartier"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
  }
  // The return address starts 0.20 in from the left edge: the margins moved it.
  EXPECT_EQ(notes_, (std::vector<std::string>{
                        "the envelope was moved 0.05 in (1.2 mm) right to keep it inside the "
                        "printer's margins of 0.25 in (6.4 mm)"}));
}

TEST_F(IppPrinting, RasterOnlyPrinterGetsPwgRasterAtAListedResolution) {
  auto printer = startPrinter({{"image/pwg-raster"}, "", ""});
  ASSERT_EQ(print(printer->uri(), plainBooks()), ErrorCode::None);
  const auto documents = printer->documents();
  ASSERT_EQ(documents.size(), 1u);
  expectEnvelopeSheet(documents[0], pagesOf(plainBooks()).at(0), *fonts_);
}

TEST_F(IppPrinting, UrfOnlyPrinterGetsAppleRaster) {
  auto printer = startPrinter({{"image/urf"}, "", ""});
  ASSERT_EQ(print(printer->uri(), plainBooks()), ErrorCode::None);
  const auto documents = printer->documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(readFile(documents[0]).substr(0, 8), std::string("UNIRAST\0", 8));
  expectEnvelopeSheet(documents[0], pagesOf(plainBooks()).at(0), *fonts_);
}

// An envelope of empty fields: the form feed feeds out a blank envelope, as a PCL printer
// does, whether the printer takes the page as PDF or as raster.
TEST_F(IppPrinting, EmptyEnvelopeIsABlankSheet) {
  auto pdf = startPrinter({{"application/pdf"}, "", ""});
  auto raster = startPrinter({{"image/pwg-raster"}, "", ""});
  ASSERT_EQ(print(pdf->uri(), Books{}), ErrorCode::None);
  ASSERT_EQ(print(raster->uri(), Books{}), ErrorCode::None);
  ASSERT_EQ(pdf->documents().size(), 1u);
  const std::string document = pdf->documents()[0].string();
  EXPECT_NE(testing::toolOutput({"pdfinfo", document}).find("Pages:           1\n"),
            std::string::npos);
  const auto words = testing::pdfWords(document);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_TRUE(words[0].empty());
  ASSERT_EQ(raster->documents().size(), 1u);
  std::string error;
  const std::vector<testing::RasterSheet> sheets =
      testing::readRasterDocument(raster->documents()[0].string(), error);
  ASSERT_EQ(sheets.size(), 1u) << error;
  EXPECT_EQ(std::count(sheets[0].ink.begin(), sheets[0].ink.end(), 0),
            static_cast<long>(sheets[0].ink.size()));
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
  expectEnvelopeSheet(printer->documents()[0], pagesOf(plainBooks()).at(0), *fonts_);
  // PCL forced on a printer that lists none is sent nothing, and the note says what it lists.
  auto other = startPrinter({{"application/pdf"}, "", ""});
  EXPECT_EQ(print("pcl+" + other->uri(), plainBooks()), ErrorCode::DeviceUnavailable);
  EXPECT_TRUE(other->documents().empty());
  EXPECT_EQ(notes_, (std::vector<std::string>{"the printer at " + other->uri() +
                                              " takes no PCL (it lists application/octet-stream, "
                                              "application/pdf)"}));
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
  auto jpegOnly = startPrinter({{"image/jpeg"}, "", ""});
  const int nobody = testing::freeLoopbackPort();
  const std::pair<std::string, ErrorCode> cases[] = {
      {"ipp://localhost:" + std::to_string(nobody) + "/ipp/print", ErrorCode::DeviceUnavailable},
      {"ipp://no-such-printer.invalid/ipp/print", ErrorCode::DeviceUnavailable},
      {"ipp://localhost:" + std::to_string(jpegOnly->port()) + "/ipp/elsewhere",
       ErrorCode::DeviceUnavailable},
      {jpegOnly->uri(), ErrorCode::DeviceUnavailable},  // lists no format that can be sent
      {"ipp:///ipp/print", ErrorCode::DeviceUnavailable},
  };
  for (const auto& [uri, expected] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(print(uri, plainBooks()), expected);
    if (uri == jpegOnly->uri()) {
      EXPECT_EQ(notes_, (std::vector<std::string>{"the printer at " + uri +
                                                  " takes nothing this program sends (it lists "
                                                  "application/octet-stream, image/jpeg)"}));
    }
  }
  EXPECT_TRUE(jpegOnly->documents().empty());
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
    EXPECT_EQ(notesBesidesMoves(port.notes()), c.notes);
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
