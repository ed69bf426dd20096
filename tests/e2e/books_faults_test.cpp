// Failures of the book files through the built program, with standard input and output
// redirected: the report goes to standard output, nothing waits for a key, the exit code is 0.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "kestrun_session.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;

using kestrun::testing::Outcome;
using kestrun::testing::readFile;
using kestrun::testing::writeFile;

class BookFaults : public ::testing::Test {
 protected:
  // Runs the program in the test's directory with these keys on standard input; `limit` runs
  // in the child before the program starts.
  Outcome run(const std::string& keys, const std::function<void()>& limit = {}) {
    return kestrun::testing::runWithoutTerminal(dir_, keys, limit);
  }

  static bool isReport(const std::string& output, const std::string& message) {
    return std::regex_match(output, std::regex("\r\n" + message +
                                               " in module KESTRUN1 at address "
                                               "[0-9A-F]{4}:[0-9A-F]{4}\r\n"));
  }

  kestrun::testing::TempDirectory directory_;
  const fs::path& dir_ = directory_.path();
};

const std::string kLine = "\"Eve Pike\",\"3 Ash Way\",\"Dunmere\",\"MB\",\"R0A 0A0\"\r\n";

TEST_F(BookFaults, MissingReturnBookOnChoiceOne) {
  const Outcome result = run("1\r");
  EXPECT_TRUE(isReport(result.out, "File not found")) << result.out;
  EXPECT_EQ(result.status, 0);
}

TEST_F(BookFaults, AddThroughTheMenuAppendsOneLine) {
  writeFile(dir_ / "RETADD.DAT", "");
  writeFile(dir_ / "MAILADD.DAT", kLine + "\x1a");
  const Outcome result = run("3\rNed Cole\r\"Box 7, Stn A\"\rFarrow\rQC\rG0G 0G0\r6\r");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(dir_ / "MAILADD.DAT"),
            kLine + "\"Ned Cole\",\"Box 7, Stn A\",\"Farrow\",\"QC\",\"G0G 0G0\"\r\n");
  EXPECT_EQ(readFile(dir_ / "RETADD.DAT"), "");
}

TEST_F(BookFaults, FileSizeLimitEndsTheAddWithDiskFullAndTheBookUnchanged) {
  const std::string before = kLine + "\x1a";
  writeFile(dir_ / "RETADD.DAT", before);
  const auto limit = [&] {
    const rlimit cap{before.size() + 10, before.size() + 10};
    setrlimit(RLIMIT_FSIZE, &cap);
  };
  const Outcome result = run("2\rA Much Longer Name\rStreet\rCity\rPR\rCODE\r", limit);
  EXPECT_TRUE(isReport(result.out, "Disk full")) << result.out;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(readFile(dir_ / "RETADD.DAT"), before);
}

TEST_F(BookFaults, BrokenBookFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"a blank line at the end", kLine + "\r\n", "Input past end of file"},
      {"a record cut short", "\"a\",\"b\"\r\n", "Input past end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir_ / "RETADD.DAT", c.bytes);
    const Outcome result = run("2\r");
    EXPECT_TRUE(isReport(result.out, c.message)) << result.out;
    EXPECT_EQ(result.status, 0);
  }

  fs::remove(dir_ / "RETADD.DAT");
  fs::create_directory(dir_ / "RETADD.DAT");
  const Outcome result = run("1\r");
  EXPECT_TRUE(isReport(result.out, "Path/File access error")) << result.out;
}

}  // namespace
