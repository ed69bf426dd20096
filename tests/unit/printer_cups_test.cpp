// LPT1 as a CUPS queue, against a private cupsd started for each test: its own folders, a
// socket in a temporary folder, and a queue whose device is a file. It needs no root: run by
// a normal user, the daemon runs as that user.

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/printers/printer_port.h"
#include "printer_test_support.h"
#include "support/ipp_printer.h"
#include "support/pdf_pages.h"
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

// Found when the build was configured: the daemon (empty when it is not installed) and the
// folder of its helper programs.
constexpr const char* kCupsd = KESTRUN_CUPSD;
constexpr const char* kCupsServerBin = KESTRUN_CUPS_SERVERBIN;
// The administration commands that add queues and stop them.
constexpr const char* kLpadmin = KESTRUN_LPADMIN;
constexpr const char* kCupsdisable = KESTRUN_CUPSDISABLE;

void writeText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  { std::ofstream(path, std::ios::binary) << text; }
  ::chmod(path.c_str(), mode);
}

// The packaged daemon comes without filters, and it runs no process at all for a queue with
// none; the queue therefore gets one filter that passes the job's bytes through unchanged.
const char* kQueueDescription = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "ENVQ.PPD"
*Manufacturer: "KESTRUN tests"
*Product: "(Envelope test queue)"
*ModelName: "Envelope test queue"
*ShortNickName: "Envelope test queue"
*NickName: "Envelope test queue"
*cupsFilter: "application/vnd.cups-raw 0 passthrough"
*OpenUI *PageSize: PickOne
*DefaultPageSize: Env10
*PageSize Env10/Envelope #10: ""
*CloseUI: *PageSize
*DefaultImageableArea: Env10
*ImageableArea Env10: "0 0 297 684"
*DefaultPaperDimension: Env10
*PaperDimension Env10: "297 684"
)ppd";

class CupsDaemon {
 public:
  CupsDaemon() {
    // The filter runs as the spooler's own user, which must reach the folder.
    ::chmod(folder_.path().c_str(), 0755);
    for (const char* sub :
         {"etc", "etc/ppd", "spool", "tmp", "cache", "state", "log", "bin", "bin/filter"}) {
      std::filesystem::create_directory(folder_ / sub);
    }
    for (const char* sub : {"backend", "daemon", "notifier"}) {
      std::filesystem::create_directory_symlink(std::string(kCupsServerBin) + "/" + sub,
                                                folder_ / (std::string("bin/") + sub));
    }
    writeText(folder_ / "bin/filter/passthrough", "#!/bin/sh\nexec cat ${6:+\"$6\"}\n", 0755);
    writeText(folder_ / "etc/cupsd.conf",
              "Listen " + socket() +
                  "\nLogLevel info\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                  "</Policy>\n");
    std::string files;
    for (const auto& [key, sub] : {std::pair{"ServerRoot", "etc"},
                                   {"RequestRoot", "spool"},
                                   {"TempDir", "tmp"},
                                   {"CacheDir", "cache"},
                                   {"StateDir", "state"},
                                   {"ServerBin", "bin"}}) {
      files += std::string(key) + " " + (folder_ / sub) + "\n";
    }
    files += "ErrorLog " + (folder_ / "log/error_log") + "\nAccessLog " +
             (folder_ / "log/access_log") + "\nPageLog " + (folder_ / "log/page_log") +
             "\nFileDevice Yes\n";
    // Its list of printers for other programs stays in its own folder too.
    files += "Printcap " + (folder_ / "printcap") + "\n";
    writeText(folder_ / "etc/cups-files.conf", files);
    writeText(folder_ / "etc/printers.conf",
              "<DefaultPrinter envelopes>\nDeviceURI file://" + output() +
                  "\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n");
    writeText(folder_ / "etc/ppd/envelopes.ppd", kQueueDescription);
    // What the print filters would do for a driverless queue, the PDF handed on unchanged.
    writeText(folder_ / "etc/local.convs",
              "application/pdf application/vnd.cups-pdf 0 passthrough\n");

    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    kestrun::testing::ChildOptions options;
    options.input = options.output = options.error = null;
    options.diesWithTest = true;  // never outlives the test
    pid_ = kestrun::testing::startChild({kCupsd, "-f", "-c", folder_ / "etc/cupsd.conf", "-s",
                                         folder_ / "etc/cups-files.conf"},
                                        options)
               .pid;
    ::close(null);
  }
  ~CupsDaemon() {
    if (pid_ <= 0) return;
    resume();
    ::kill(pid_, SIGTERM);
    for (int wait = 0; wait < 500; ++wait) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  CupsDaemon(const CupsDaemon&) = delete;
  CupsDaemon& operator=(const CupsDaemon&) = delete;

  // Stops the daemon where it is (SIGSTOP), so that it answers nothing, or lets it go on.
  void pause() { ::kill(pid_, SIGSTOP); }
  void resume() { ::kill(pid_, SIGCONT); }

  std::string socket() const { return folder_ / "cups.sock"; }
  std::string output() const { return folder_ / "envelopes.prn"; }
  std::string log() const { return readFile(folder_ / "log/error_log"); }

  // True once the daemon answers on its socket.
  bool awaitReady() {
    for (int wait = 0; wait < 1000; ++wait) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      socket().copy(address.sun_path, sizeof address.sun_path - 1);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Adds a queue with lpadmin: `arguments` after the queue's name (its device, its model).
  bool addQueue(const std::string& name, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{kLpadmin, "-h", socket(), "-p", name, "-E"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t pid = testing::startQuietly(command, {});
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::string folder(const std::string& name) const { return folder_ / name; }
  // Waits until a queue just added is idle, takes jobs and, for a driverless queue whose
  // description the spooler makes after it was added, takes `format`.
  bool awaitQueueReady(const std::string& name, const std::string& format = "") {
    for (int wait = 0; wait < 500; ++wait) {
      cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
      if (dest != nullptr) {
        const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
        const char* accepting =
            cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
        bool ready = state != nullptr && std::string(state) == "3" && accepting != nullptr &&
                     std::string(accepting) == "true";
        // Until the spooler has made the driverless queue's description, the queue stands as
        // one without a driver, which lists every format.
        const char* model =
            cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
        if (!format.empty() && (model == nullptr || std::string(model) == "Local Raw Printer")) {
          ready = false;
        }
        if (ready && !format.empty()) {
          cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
          ready = info != nullptr && cupsCheckDestSupported(CUPS_HTTP_DEFAULT, dest, info,
                                                            "document-format", format.c_str());
          cupsFreeDestInfo(info);
        }
        cupsFreeDests(1, dest);
        if (ready) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Waits until the queue's file holds `expected`; what it holds at the end.
  std::string awaitOutput(const std::string& expected) {
    std::string got;
    for (int wait = 0; wait < 2000 && got != expected; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      got = readFile(output());
    }
    return got;
  }

 private:
  TempDirectory folder_;
  pid_t pid_ = -1;
};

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

TEST_F(PrinterCups, StoppedQueueIsAFaultAndGetsNoJob) {
  if (::access(kCupsdisable, X_OK) != 0)
    GTEST_SKIP() << "cupsdisable (cups-client) is not installed";
  const pid_t disable = testing::startQuietly(
      {kCupsdisable, "-h", daemon_->socket(), "-r", "out of envelopes", "envelopes"}, {});
  int status = 0;
  ::waitpid(disable, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << daemon_->log();
  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:envelopes");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  EXPECT_EQ(printOne(channel, sampleBooks()), ErrorCode::DeviceFault);  // paused by its admin
  EXPECT_EQ(readFile(daemon_->output()), "");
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
  testing::expectPdfPages(documents[0].string(), {testing::plainEnvelopeLines(0)});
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
