// LPT1 as a PDF file, read back by poppler: one page per envelope, the lines where a PCL
// printer puts them, the file replaced whole after each envelope, and a full disk that leaves
// the earlier file as it was.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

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

TEST(PrinterPdf, EnvelopeThatMarksNothingAddsNoPage) {
  TempDirectory folder;
  const std::string pdf = folder / "envelopes.pdf";
  ScopedEnvironment lpt1("KESTRUN_LPT1", "pdf:" + pdf);
  LinuxPrinterPort port(linkedPrintModule());
  PrinterChannel channel(port);
  ASSERT_EQ(printOne(channel, Books{}), ErrorCode::None);  // nothing chosen: only blanks
  EXPECT_FALSE(std::filesystem::exists(pdf));
  ASSERT_EQ(printOne(channel, plainBooks()), ErrorCode::None);
  testing::expectPdfPages(pdf, {plainEnvelopeLines(1)});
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
// which an unprivileged test can set, unlike a small file system), so writes beyond it fail
// as on a full disk. Runs in a child process; its exit status is the error code.
int printWithFileSizeLimit(const std::string& target, rlim_t limit, int envelopes) {
  return testing::waitChild(testing::forkChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the process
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
  // that write files.
  TempDirectory folder;
  for (const std::string& target :
       {"pdf:" + (folder / "envelopes.pdf"), "file:" + (folder / "jobs.prn")}) {
    EXPECT_EQ(printWithFileSizeLimit(target, 100, 1), static_cast<int>(ErrorCode::OutOfPaper))
        << target;
  }
}

}  // namespace
}  // namespace kestrun
