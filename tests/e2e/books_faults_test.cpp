// Failures of the book files through the built program, with standard input and output
// redirected: the report goes to standard output, nothing waits for a key, the exit code is 0.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return std::regex_match(output, std::regex(kestrun::testing::reportPattern(message)));
  }

  kestrun::testing::TempDirectory directory_;
  const fs::path& dir_ = directory_.path();
};

const std::string kLine = "\"Eve Pike\",\"3 Ash Way\",\"Dunmere\",\"MB\",\"R0A 0A0\"\r\n";

TEST_F(BookFaults, MissingReturnBookOnChoiceOne) {
  const Outcome result = run("1\r");
  EXPECT_TRUE(isReport(result.out, "File not found")) << result.out;
  EXPECT_EQ(result.status, 0);
  // The note after the end names the book, the folder it was looked for in, and how to start.
  EXPECT_EQ(result.err, "kestrun: RETADD.DAT: not found in the current folder, " + dir_.string() +
                            "; both books must be there before addresses can be chosen or "
                            "added: make them (an empty file will do: touch RETADD.DAT "
                            "MAILADD.DAT)" +
                            (fs::is_directory(KESTRUN_SAMPLES_DIR)
                                 ? ", or copy the sample books (cp " KESTRUN_SAMPLES_DIR "/*.DAT .)"
                                 : "") +
                            "\n");
}

TEST_F(BookFaults, MissingBookInTheBooksFolderIsNamedThere) {
  writeFile(dir_ / "RETADD.DAT", kLine);
  fs::create_directory(dir_ / "books");
  writeFile(dir_ / "books" / "RETADD.DAT", kLine);
  const Outcome result =
      kestrun::testing::runWithoutTerminal(dir_, "1\r", {}, {}, {"--books", "books"});
  EXPECT_TRUE(isReport(result.out, "File not found")) << result.out;
  EXPECT_TRUE(result.err.starts_with("kestrun: MAILADD.DAT: not found in " +
                                     (dir_ / "books").string() + "; "))
      << result.err;
  EXPECT_NE(result.err.find("touch books/RETADD.DAT books/MAILADD.DAT"), std::string::npos)
      << result.err;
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

// True when the process has the file open.
bool holdsOpen(pid_t pid, const fs::path& file) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored) == file) return true;
  }
  return false;
}

TEST_F(BookFaults, FourProgramsAddingToABookOfNineAtOnce) {
  std::string nine;
  for (int i = 1; i <= 9; ++i) {
    nine += "\"Mail " + std::to_string(i) + "\",\"1 Main St\",\"Town\",\"PR\",\"A1A\"\r\n";
  }
  writeFile(dir_ / "RETADD.DAT", "");
  writeFile(dir_ / "MAILADD.DAT", nine);
  const fs::path book = fs::canonical(dir_ / "MAILADD.DAT");

  // The book's lock is held while the four start, so that each of them has loaded the book of
  // nine and filled in its form before any of them can add. They run on the real clock: each
  // waits 3 s for the lock from the moment it asks, and on a fast clock that would be a tenth
  // of it, too short for four programs reaching the lock at once on a busy machine.
  const int holder = open(book.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &request), 0);

  std::vector<pid_t> programs;
  for (int p = 0; p < 4; ++p) {
    // The form, an Enter for the full-book prompt (or an empty menu choice), then quit.
    const std::string keys =
        "3\rRacer " + std::to_string(p) + "\r9 Fast Lane\rSpeedwell\rON\rK1K 1K1\r\r6\r";
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(write(input[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(input[1]);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    kestrun::testing::ChildOptions options;
    options.directory = dir_;
    options.input = input[0];
    options.output = quiet;
    options.beforeExec = [] { alarm(60); };
    programs.push_back(kestrun::testing::startChild({KESTRUN_BINARY}, options).pid);
    close(input[0]);
    close(quiet);
  }
  // Each program waits for the lock with the book open.
  EXPECT_TRUE(kestrun::testing::waitUntil(
      [&] {
        for (pid_t pid : programs) {
          if (!holdsOpen(pid, book)) return false;
        }
        return true;
      },
      std::chrono::seconds(40)));
  close(holder);
  for (pid_t pid : programs) EXPECT_EQ(kestrun::testing::waitChild(pid), 0);

  // Ten whole lines: the nine, and the one of the program that added first.
  const std::string after = readFile(book);
  ASSERT_TRUE(after.starts_with(nine));
  const std::string added = after.substr(nine.size());
  EXPECT_TRUE(std::regex_match(
      added, std::regex("\"Racer [0-3]\",\"9 Fast Lane\",\"Speedwell\",\"ON\",\"K1K 1K1\"\r\n")))
      << added;
}

TEST_F(BookFaults, BookThatIsNoRegularFileEndsAtOnce) {
  writeFile(dir_ / "RETADD.DAT", kLine);
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo((dir_ / "MAILADD.DAT").c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", dir_ / "MAILADD.DAT"); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    fs::remove(dir_ / "MAILADD.DAT");
    make();
    // A program that hangs is ended by the alarm, and the test sees the signal.
    const Outcome result = run("1\r", [] { alarm(10); });
    EXPECT_TRUE(isReport(result.out, "Path/File access error")) << result.out;
    EXPECT_EQ(result.status, 0);
  }
}

}  // namespace
