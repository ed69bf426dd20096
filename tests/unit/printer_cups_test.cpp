// LPT1 as a CUPS queue, against a private cupsd started for each test: its own folders, a
// socket in a temporary folder, and a queue whose device is a file.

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

#include "page_checks.h"
#include "platform/linux/printer_port.h"
#include "printer_test_support.h"
#include "support/ipp_printer.h"

namespace kestrun {
namespace {

using platform::LinuxPrinterPort;
using testing::envelopeBytes;
using testing::printOne;
using testing::readFile;
using testing::sampleBooks;
using testing::ScopedEnvironment;
using testing::TempDirectory;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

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
    for (const char* sub : {"etc", "etc/ppd", "spool", "tmp", "cache", "state", "log",
                            "bin", "bin/filter"}) {
      std::filesystem::create_directory(folder_ / sub);
    }
    for (const char* sub : {"backend", "daemon", "notifier"}) {
      std::filesystem::create_directory_symlink(std::string("/usr/lib/cups/") + sub,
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
    for (const auto& [key, sub] : {std::pair{"ServerRoot", "etc"}, {"RequestRoot", "spool"},
                                   {"TempDir", "tmp"}, {"CacheDir", "cache"},
                                   {"StateDir", "state"}, {"ServerBin", "bin"}}) {
      files += std::string(key) + " " + (folder_ / sub) + "\n";
    }
    files += "ErrorLog " + (folder_ / "log/error_log") + "\nAccessLog " +
             (folder_ / "log/access_log") + "\nPageLog " + (folder_ / "log/page_log") +
             "\nFileDevice Yes\n";
    writeText(folder_ / "etc/cups-files.conf", files);
    writeText(folder_ / "etc/printers.conf",
              "<DefaultPrinter envelopes>\nDeviceURI file://" + output() +
                  "\nState Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n");
    writeText(folder_ / "etc/ppd/envelopes.ppd", kQueueDescription);

    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string conf = folder_ / "etc/cupsd.conf";
      const std::string filesConf = folder_ / "etc/cups-files.conf";
      ::execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", filesConf.c_str(), nullptr);
      ::_exit(127);
    }
  }
  ~CupsDaemon() {
    if (pid_ <= 0) return;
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
    if (::access(kCupsd, X_OK) != 0) GTEST_SKIP() << kCupsd << " is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "a private cupsd can only be started as root here";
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

TEST_F(PrinterCups, RawQueueStillGetsTheExactStream) {
  const std::string raw = daemon_->folder("raw.prn");
  ASSERT_TRUE(daemon_->addQueue("raw", {"-v", "file://" + raw})) << daemon_->log();
  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:raw");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, sampleBooks()), ErrorCode::None);
  const std::string expected = envelopeBytes(sampleBooks());
  std::string got;
  for (int wait = 0; wait < 1000 && got != expected; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = readFile(raw);
  }
  EXPECT_EQ(got, expected) << daemon_->log();
}

TEST_F(PrinterCups, DriverlessQueueGetsTheRenderedPageForItsPrinter) {
  for (const char* program : {testing::kIppEvePrinter, testing::kDbusDaemon, kLpadmin}) {
    if (::access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
  }
  testing::PrivateSystemBus bus;
  ASSERT_TRUE(bus.up());
  testing::IppEvePrinter printer(bus, {{"application/pdf"}, "", ""});
  ASSERT_TRUE(printer.awaitReady());
  ASSERT_TRUE(daemon_->addQueue("driverless", {"-v", printer.uri(), "-m", "everywhere"}))
      << daemon_->log();

  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:driverless");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, testing::plainBooks()), ErrorCode::None);
  std::vector<std::filesystem::path> documents;
  for (int wait = 0; wait < 1000 && documents.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    documents = printer.documents();
  }
  ASSERT_EQ(documents.size(), 1u) << daemon_->log();
  testing::expectPdfPages(documents[0].string(), {testing::plainEnvelopeLines(0)});
}

TEST_F(PrinterCups, MissingQueueIsUnavailable) {
  ScopedEnvironment lpt1("KESTRUN_LPT1", "cups:no-such-queue");
  LinuxPrinterPort port(testing::linkedPrintModule());
  PrinterChannel channel(port);
  EXPECT_EQ(printOne(channel, sampleBooks()), ErrorCode::DeviceUnavailable);
}

}  // namespace
}  // namespace kestrun
