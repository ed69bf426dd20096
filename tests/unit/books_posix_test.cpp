// The book files on real files in a temporary directory, through the Linux file layer.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "books/book_file.h"
#include "platform/posix/posix_files.h"
#include "support/fatal_error.h"
#include "support/processes.h"
#include "support/temp_files.h"

namespace kestrun {
namespace {

namespace fs = std::filesystem;

const AddressBook kReturnBook{"RETADD.DAT", 1};
const AddressRecord kCy{"Cy Fenn", "9 Mill Lane", "Oxbow", "SK", "S0K 3A0"};

using kestrun::testing::errorCodeOf;

// Runs the step in a child process (prepared by `setUp`) and gives the code it ended with.
ErrorCode inChild(const std::function<void()>& setUp, const std::function<void()>& step) {
  const int status = kestrun::testing::waitChild(kestrun::testing::forkChild([&] {
    setUp();
    return static_cast<int>(errorCodeOf(step));
  }));
  EXPECT_LT(status, 128) << "child ended by signal " << status - 128;
  return static_cast<ErrorCode>(status);
}

// Appends; a refusal as to a full book counts as a failure of the test.
void add(platform::FileSystem& files, const AddressBook& book, const AddressRecord& record) {
  EXPECT_TRUE(appendAddress(files, book, record)) << "refused as a full book";
}

using kestrun::testing::readFile;
using kestrun::testing::writeFile;

// Each test works in a fresh directory of its own, which is the current directory.
class PosixBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  }

  kestrun::testing::TempDirectory directory_;
  const fs::path& dir_ = directory_.path();
  fs::path previous_;
  platform::PosixFileSystem files_;
};

TEST_F(PosixBooks, AppendCreatesAndLoadReadsBack) {
  AddressBook book = kReturnBook;
  EXPECT_EQ(errorCodeOf([&] { loadBook(files_, book); }), ErrorCode::FileNotFound);

  EXPECT_EQ(errorCodeOf([&] { add(files_, kReturnBook, kCy); }), ErrorCode::None);
  EXPECT_EQ(errorCodeOf([&] { add(files_, kReturnBook, AddressRecord{}); }), ErrorCode::None);
  EXPECT_EQ(readFile("RETADD.DAT"), recordLine(kCy) + recordLine(AddressRecord{}));

  EXPECT_EQ(errorCodeOf([&] { loadBook(files_, book); }), ErrorCode::None);
  EXPECT_EQ(book.count, 2);
  EXPECT_EQ(book.slots[1], kCy);
}

TEST_F(PosixBooks, RefusedAccess) {
  // The refusals come from permission bits that refuse the owner and everyone else alike.
  // Root passes over them, so as root the refused steps run as an unprivileged user.
  const auto unprivileged = [] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
  };
  const auto load = [&](const AddressBook& which) {
    return inChild(unprivileged, [&] {
      AddressBook book = which;
      loadBook(files_, book);
    });
  };
  const fs::perms readAndEnter = fs::perms::owner_read | fs::perms::owner_exec |
                                 fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir_, fs::perms::all);

  // A read-only book: adding to it is refused and leaves it alone; reading it is fine.
  writeFile("RETADD.DAT", recordLine(kCy));
  fs::permissions("RETADD.DAT",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(inChild(unprivileged, [&] { add(files_, kReturnBook, kCy); }),
            ErrorCode::PathFileAccessError);
  EXPECT_EQ(readFile("RETADD.DAT"), recordLine(kCy));
  EXPECT_EQ(load(kReturnBook), ErrorCode::None);

  // A book that nobody may read.
  const AddressBook mailing{"MAILADD.DAT", 2};
  writeFile("MAILADD.DAT", recordLine(kCy));
  fs::permissions("MAILADD.DAT", fs::perms::owner_write);
  EXPECT_EQ(load(mailing), ErrorCode::PathFileAccessError);
  fs::remove("MAILADD.DAT");

  // A book that cannot be created in a directory that refuses new entries.
  fs::permissions(dir_, readAndEnter);
  EXPECT_EQ(inChild(unprivileged, [&] { add(files_, mailing, kCy); }),
            ErrorCode::PathFileAccessError);
  EXPECT_FALSE(fs::exists("MAILADD.DAT"));

  // A directory named like the book, for both operations.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
  fs::create_directory("MAILADD.DAT");
  AddressBook book = mailing;
  EXPECT_EQ(errorCodeOf([&] { loadBook(files_, book); }), ErrorCode::PathFileAccessError);
  EXPECT_EQ(errorCodeOf([&] { add(files_, mailing, kCy); }), ErrorCode::PathFileAccessError);
}

TEST_F(PosixBooks, ThingsThatAreNoRegularFileAreRefusedUntouched) {
  // A FIFO with a byte waiting in it: opening it must not block, and the byte must still be
  // the only one there afterwards (nothing read from it, nothing written to it).
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  const int fifo = open("fifo", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(write(fifo, "x", 1), 1);
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a FIFO", [] { fs::create_symlink("fifo", "RETADD.DAT"); }},
      {"a FIFO nobody writes to", [] { ASSERT_EQ(mkfifo("RETADD.DAT", 0600), 0); }},
      {"an endless character device", [] { fs::create_symlink("/dev/zero", "RETADD.DAT"); }},
      {"an empty character device", [] { fs::create_symlink("/dev/null", "RETADD.DAT"); }},
      {"a socket", [] { fs::create_symlink("socket", "RETADD.DAT"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("RETADD.DAT");
    c.make();
    // In a child that a hang cannot keep: the alarm ends it.
    const auto hangGuard = [] { alarm(5); };
    EXPECT_EQ(inChild(hangGuard,
                      [&] {
                        AddressBook book = kReturnBook;
                        loadBook(files_, book);
                      }),
              ErrorCode::PathFileAccessError);
    EXPECT_EQ(inChild(hangGuard, [&] { add(files_, kReturnBook, kCy); }),
              ErrorCode::PathFileAccessError);
  }
  // A link to nowhere neither opens nor can be created through.
  fs::remove("RETADD.DAT");
  fs::create_symlink("nowhere/at/all", "RETADD.DAT");
  EXPECT_EQ(inChild([] { alarm(5); }, [&] { add(files_, kReturnBook, kCy); }),
            ErrorCode::PathFileAccessError);

  char waiting[4] = {};
  EXPECT_EQ(read(fifo, waiting, sizeof waiting), 1);
  EXPECT_EQ(waiting[0], 'x');
  close(fifo);
  close(listening);
}

TEST_F(PosixBooks, FileSizeLimitFailsLikeAFullDiskAndLeavesTheFileAlone) {
  const std::string line = recordLine(kCy);
  for (const std::string& before : {line, line + "\x1a", line + "\x1a" + "0123456789"}) {
    writeFile("RETADD.DAT", before);
    const auto limit = [&] {
      const rlimit cap{before.size() + 5, before.size() + 5};
      if (setrlimit(RLIMIT_FSIZE, &cap) != 0) _exit(101);
    };
    EXPECT_EQ(inChild(limit, [&] { add(files_, kReturnBook, kCy); }), ErrorCode::DiskFull);
    EXPECT_EQ(readFile("RETADD.DAT"), before);
  }
}

TEST_F(PosixBooks, TooManyOpenFiles) {
  writeFile("RETADD.DAT", "");
  const auto noMoreFiles = [] {
    const rlimit cap{3, 3};  // standard input, output and error only
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    if (setrlimit(RLIMIT_NOFILE, &cap) != 0) _exit(101);
  };
  EXPECT_EQ(inChild(noMoreFiles,
                    [&] {
                      AddressBook book = kReturnBook;
                      loadBook(files_, book);
                    }),
            ErrorCode::TooManyFiles);
  EXPECT_EQ(inChild(noMoreFiles, [&] { add(files_, kReturnBook, kCy); }), ErrorCode::TooManyFiles);
  EXPECT_EQ(readFile("RETADD.DAT"), "");
}

TEST_F(PosixBooks, LockHeldByAnotherProgram) {
  writeFile("RETADD.DAT", recordLine(kCy));
  const int holder = open("RETADD.DAT", O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &request), 0);

  // Held for longer than the wait: refused, the file untouched.
  platform::PosixFileSystem impatient(std::chrono::milliseconds(200));
  EXPECT_EQ(errorCodeOf([&] { add(impatient, kReturnBook, kCy); }), ErrorCode::PermissionDenied);
  EXPECT_EQ(readFile("RETADD.DAT"), recordLine(kCy));

  // Released during the wait: the append goes through.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    close(holder);
  });
  EXPECT_EQ(errorCodeOf([&] { add(files_, kReturnBook, kCy); }), ErrorCode::None);
  releaser.join();
  EXPECT_EQ(readFile("RETADD.DAT"), recordLine(kCy) + recordLine(kCy));
}

TEST_F(PosixBooks, ProcessesAppendingAtOnceNeverPassTenAndKeepEveryLine) {
  // Four programs each add five addresses to an empty book at the same time: ten are added,
  // each whole, and the other ten are refused as to a full book.
  constexpr int kProcesses = 4;
  constexpr int kEach = 5;
  writeFile("RETADD.DAT", "");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(kestrun::testing::forkChild([p] {
      platform::PosixFileSystem files;
      int added = 0;
      for (int i = 0; i < kEach; ++i) {
        const AddressRecord record{"p" + std::to_string(p) + "-" + std::to_string(i), "s", "c", "p",
                                   "z"};
        bool appended = false;
        if (errorCodeOf([&] { appended = appendAddress(files, kReturnBook, record); }) !=
            ErrorCode::None) {
          return 100;
        }
        added += appended ? 1 : 0;
      }
      return added;
    }));
  }
  int added = 0;
  for (pid_t pid : children) {
    const int status = kestrun::testing::waitChild(pid);
    ASSERT_LE(status, kEach);
    added += status;
  }
  EXPECT_EQ(added, 10);

  const std::string bytes = readFile("RETADD.DAT");
  std::set<std::string> lines;
  std::size_t total = 0;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "a line without its end";
    const std::string line = bytes.substr(start, end + 2 - start);
    EXPECT_TRUE(std::regex_match(line, std::regex("\"p[0-3]-[0-4]\",\"s\",\"c\",\"p\",\"z\"\r\n")))
        << line;
    lines.insert(line);
    start = end + 2;
    ++total;
  }
  EXPECT_EQ(total, 10u);
  EXPECT_EQ(lines.size(), 10u);
}

TEST(PosixErrorCodes, ErrnoToTheProgramsCodes) {
  using platform::openErrorCode;
  using platform::transferErrorCode;
  EXPECT_EQ(openErrorCode(ENOENT, false), ErrorCode::FileNotFound);
  for (int e : {EACCES, EPERM, EISDIR}) {
    EXPECT_EQ(openErrorCode(e, false), ErrorCode::PathFileAccessError) << e;
    EXPECT_EQ(openErrorCode(e, true), ErrorCode::PathFileAccessError) << e;
  }
  EXPECT_EQ(openErrorCode(EROFS, true), ErrorCode::PermissionDenied);
  for (int e : {ENOSPC, EDQUOT, EMFILE, ENFILE}) {
    EXPECT_EQ(openErrorCode(e, true), ErrorCode::TooManyFiles) << e;
  }
  EXPECT_EQ(openErrorCode(EIO, false), ErrorCode::DeviceIOError);
  for (int e : {ENOSPC, EDQUOT, EFBIG}) EXPECT_EQ(transferErrorCode(e), ErrorCode::DiskFull) << e;
  EXPECT_EQ(transferErrorCode(EIO), ErrorCode::DeviceIOError);
  EXPECT_EQ(transferErrorCode(EROFS), ErrorCode::PermissionDenied);
}

}  // namespace
}  // namespace kestrun
