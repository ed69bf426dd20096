// LPT1 as a PDF file, read back by poppler: one page per envelope, the lines where a PCL
// printer puts them, the file replaced whole after each envelope, and a full disk that leaves
// the earlier file as it was.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <random>
#include <thread>

#include "platform/printers/pages/whole_file.h"
#include "printer_test_support.h"
#include "support/pdf_pages.h"
#include "support/processes.h"

namespace kestrun {
namespace {

using platform::LinuxPrinterPort;
using testing::linkedPrintModule;
using testing::plainBooks;
using testing::plainEnvelopeLines;
using testing::printOne;
using testing::readFile;
using testing::ScopedEnvironment;
using testing::TempDirectory;

bool onlyFile(const TempDirectory& folder, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  return names == std::vector<std::string>{name};
}

TEST(PrinterPdf, EachEnvelopeAddsAPageAndTheFileIsWholeAfterEveryOne) {
  TempDirectory folder;
  const std::string pdf = folder / "envelopes.pdf";
  testing::writeFile(pdf, "an earlier run's file");
  ScopedEnvironment lpt1("KESTRUN_LPT1", "pdf:" + pdf);
  LinuxPrinterPort port(linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  // The first envelope of the run replaces the earlier file; nothing else is left beside it.
  testing::expectPdfPages(pdf, {plainEnvelopeLines(0)});
  EXPECT_TRUE(onlyFile(folder, "envelopes.pdf"));

  ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  testing::expectPdfPages(pdf,
                          {plainEnvelopeLines(0), plainEnvelopeLines(1), plainEnvelopeLines(2)});
  EXPECT_TRUE(onlyFile(folder, "envelopes.pdf"));
  channel.close();
}

// An envelope of empty fields is a blank page: its form feed feeds out a blank envelope, as a
// PCL printer does.
TEST(PrinterPdf, EmptyEnvelopeAddsABlankPage) {
  TempDirectory folder;
  const std::string pdf = folder / "envelopes.pdf";
  ScopedEnvironment lpt1("KESTRUN_LPT1", "pdf:" + pdf);
  LinuxPrinterPort port(linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, Books{}), ErrorCode::None);  // nothing chosen: only blanks
  EXPECT_NE(testing::toolOutput({"pdfinfo", pdf}).find("Pages:           1\n"), std::string::npos);
  const auto words = testing::pdfWords(pdf);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_TRUE(words[0].empty());
  ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  testing::expectPdfPages(pdf, {{}, plainEnvelopeLines(1)});
}

TEST(PrinterPdf, PathsThatCannotHoldAPdf) {
  TempDirectory folder;
  std::filesystem::create_directory(folder / "folder");
  std::filesystem::create_symlink(folder / "elsewhere.pdf", folder / "link.pdf");
  for (const std::string& path : {std::string("pdf:"), "pdf:" + (folder / "missing/e.pdf"),
                                  "pdf:" + (folder / "folder"), "pdf:" + (folder / "folder/"),
                                  "pdf:" + (folder / "link.pdf"), std::string("pdf:/dev/null")}) {
    SCOPED_TRACE(path);
    ScopedEnvironment lpt1("KESTRUN_LPT1", path);
    LinuxPrinterPort port(linkedPrintModule());
    EXPECT_EQ(port.open(), ErrorCode::DeviceUnavailable);
  }
}

TEST(PrinterPdf, WithoutItsFontsThePortIsUnavailableAndNotesWhatToInstall) {
  TempDirectory folder;
  TempDirectory noFonts;
  const std::string pdf = folder / "envelopes.pdf";
  ScopedEnvironment lpt1("KESTRUN_LPT1", "pdf:" + pdf);
  LinuxPrinterPort port(testing::printModuleWithFontsIn({noFonts.path()}));
  PrinterChannel channel(port);
  EXPECT_EQ(printOne(channel, plainBooks()), ErrorCode::DeviceUnavailable);
  EXPECT_EQ(port.notes(), std::vector<std::string>{testing::kNoFontsNote});
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

// A disk that fills up: the process may write files of at most `limit` bytes (RLIMIT_FSIZE,
// which an unprivileged test can set, unlike a small file system, and which a shell's ulimit -f
// or a quota by size set too). A write beyond it raises SIGXFSZ, whose default is to end the
// process, and fails with EFBIG. Runs in a child process; its exit status is the error code.
int printWithFileSizeLimit(const std::string& target, rlim_t limit, int envelopes) {
  return testing::waitChild(testing::forkChild([&] {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::setenv("KESTRUN_LPT1", target.c_str(), 1);
    LinuxPrinterPort port(linkedPrintModule());
    PrinterChannel channel(port);
    for (int i = 0; i < envelopes; ++i) {
      const ErrorCode error = printOne(channel, plainBooks());
      if (error != ErrorCode::None) return static_cast<int>(error);
    }
    return 0;
  }));
}

TEST(PrinterPdf, FullDiskIsOutOfPaperAndLeavesTheEarlierPdfWhole) {
  TempDirectory folder;
  const std::string pdf = folder / "envelopes.pdf";
  ScopedEnvironment lpt1("KESTRUN_LPT1", "pdf:" + pdf);
  {
    LinuxPrinterPort port(linkedPrintModule());
    PrinterChannel channel(port);
    ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
    ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  }
  const std::string earlier = readFile(pdf);
  // Room for less than the new run's first file.
  EXPECT_EQ(printWithFileSizeLimit("pdf:" + pdf, earlier.size() / 4, 1),
            static_cast<int>(ErrorCode::OutOfPaper));
  EXPECT_EQ(readFile(pdf), earlier);
  EXPECT_TRUE(onlyFile(folder, "envelopes.pdf")) << "the half-written file is taken away";
}

TEST(PrinterPdf, FileSizeLimitReadsAsUnderAFileTarget) {
  // A file that may grow no further is a full disk, a printer out of paper, under both targets
  // that write files, and the signal of the limit ends nothing.
  TempDirectory folder;
  for (const std::string name : {"envelopes.pdf", "jobs.prn"}) {
    const std::string path = folder / name;
    const std::string target = (name.ends_with(".pdf") ? "pdf:" : "file:") + path;
    EXPECT_EQ(printWithFileSizeLimit(target, 100, 1), static_cast<int>(ErrorCode::OutOfPaper))
        << target;
    // Under pdf: nothing at all; under file: what fitted.
    EXPECT_EQ(std::filesystem::exists(path), name == "jobs.prn") << target;
  }
  EXPECT_LE(std::filesystem::file_size(folder / "jobs.prn"), 100u);
  EXPECT_TRUE(onlyFile(folder, "jobs.prn"));
}

// The files beside the PDF that a run writing it made: the new file before it is renamed over
// the old one.
std::vector<std::string> temporaryFiles(const TempDirectory& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".kestrun-pdf-")) names.push_back(name);
  }
  return names;
}

bool wholePdf(const std::string& path) {
  const std::string bytes = readFile(path);
  return bytes.starts_with("%PDF-") && bytes.find("%%EOF", bytes.size() - 8) != std::string::npos;
}

TEST(PrinterPdf, RunsKilledWhileTheyWriteLeaveAWholePdfAndNoFileBesideIt) {
  TempDirectory folder;
  const std::string pdf = folder / "envelopes.pdf";
  std::minstd_rand random(17);
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    const pid_t child = testing::forkChild([&] {
      ::setenv("KESTRUN_LPT1", ("pdf:" + pdf).c_str(), 1);
      LinuxPrinterPort port(linkedPrintModule());
      PrinterChannel channel(port);
      for (;;) printOne(channel, plainBooks());
      return 0;
    });
    // Most of a run's time goes into writing the file, which grows by a page each time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
    ::kill(child, SIGKILL);
    EXPECT_EQ(testing::waitChild(child), 128 + SIGKILL);
    if (std::filesystem::exists(pdf)) {
      EXPECT_TRUE(wholePdf(pdf));
    }
  }
  // A later run finds nothing of theirs, or takes it away.
  ScopedEnvironment lpt1("KESTRUN_LPT1", "pdf:" + pdf);
  LinuxPrinterPort port(linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  EXPECT_TRUE(onlyFile(folder, "envelopes.pdf"));
  testing::expectPdfPages(pdf, {plainEnvelopeLines(0)});
}

TEST(PrinterPdf, FilesLeftByDeadRunsAreTakenAwayAndThoseOfLiveOnesKept) {
  TempDirectory folder;
  const std::string pdf = folder / "envelopes.pdf";
  testing::writeFile(folder / ".kestrun-pdf-dead01", "a dead run's half-written file");
  testing::writeFile(folder / ".kestrun-pdf-live01", "a file that another run is writing");
  testing::writeFile(folder / ".kestrun-other", "not the program's");
  // The run writing it holds a lock on its file, as long as it writes.
  const int live = ::open((folder / ".kestrun-pdf-live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
  {
    ScopedEnvironment lpt1("KESTRUN_LPT1", "pdf:" + pdf);
    LinuxPrinterPort port(linkedPrintModule());
    PrinterChannel channel(port);
    ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  }
  EXPECT_EQ(temporaryFiles(folder), std::vector<std::string>{".kestrun-pdf-live01"});
  EXPECT_TRUE(std::filesystem::exists(folder / ".kestrun-other"));
  ::close(live);
  ScopedEnvironment lpt1("KESTRUN_LPT1", "pdf:" + pdf);
  LinuxPrinterPort port(linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  EXPECT_TRUE(temporaryFiles(folder).empty());
}

TEST(PrinterPdf, TheNewFileReplacesTheOldWholeOrNotAtAllInEitherKindOfFile) {
  // Where the file system has no unnamed files, the new content waits in a named one.
  for (const platform::NewContent how :
       {platform::NewContent::Unnamed, platform::NewContent::Named}) {
    SCOPED_TRACE(how == platform::NewContent::Named ? "named" : "unnamed");
    TempDirectory folder;
    const std::string path = folder / "envelopes.pdf";
    testing::writeFile(path, "the old file");
    ::chmod(path.c_str(), 0640);
    platform::WholeFile file(path, folder.path().string(), ".kestrun-pdf-", how);
    ASSERT_EQ(file.replace("the new file"), ErrorCode::None);
    EXPECT_EQ(readFile(path), "the new file");
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
    // Past a file-size limit: the file stays as it was, and nothing is left beside it.
    const int status = testing::waitChild(testing::forkChild([&] {
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit small{4, 4};
      ::setrlimit(RLIMIT_FSIZE, &small);
      return static_cast<int>(file.replace("a file too long for the limit"));
    }));
    EXPECT_EQ(status, static_cast<int>(ErrorCode::OutOfPaper));
    EXPECT_EQ(readFile(path), "the new file");
    EXPECT_TRUE(onlyFile(folder, "envelopes.pdf"));
  }
}

}  // namespace
}  // namespace kestrun
