// Where the books are: the desktop menu's folder of the user's own, made with empty books on
// first use, and the file layer opening the books in a folder that is not the current one.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/posix/books_folder.h"
#include "platform/posix/posix_files.h"
#include "support/temp_files.h"

namespace kestrun::platform {
namespace {

namespace fs = std::filesystem;
using kestrun::testing::readFile;
using kestrun::testing::TempDirectory;
using kestrun::testing::writeFile;

// The two environment values go in as plain arguments, with a null pointer for a variable that is
// not set, so the cases run without touching the real environment.
TEST(BooksFolder, DesktopFolderFollowsTheXdgDataHomeOrTheHome) {
  struct Case {
    const char* xdgDataHome;
    const char* home;
    std::optional<std::string> folder;
  };
  // A trailing slash is not doubled: "/data/u/" and "/data/u" both give "/data/u/kestrun". An
  // empty data home counts as unset, and a relative home is no better than none, so "data" with
  // "home" gives no folder.
  const Case cases[] = {
      {"/data/u", "/home/u", "/data/u/kestrun"},
      {"/data/u/", "/home/u", "/data/u/kestrun"},
      {nullptr, "/home/u", "/home/u/.local/share/kestrun"},
      {"", "/home/u/", "/home/u/.local/share/kestrun"},
      // A relative XDG_DATA_HOME is ignored, as the XDG base directories say.
      {"data", "/home/u", "/home/u/.local/share/kestrun"},
      {"/", nullptr, "/kestrun"},
      {nullptr, nullptr, std::nullopt},
      {"data", "home", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdgDataHome ? c.xdgDataHome : "(unset)") + " " +
                 (c.home ? c.home : "(unset)"));
    EXPECT_EQ(desktopBooksFolder(c.xdgDataHome, c.home), c.folder);
  }
}

TEST(BooksFolder, TheSettingsFolderTakesTheHomeForATilde) {
  EXPECT_EQ(homeExpanded("~/envelopes", "/home/u"), "/home/u/envelopes");
  EXPECT_EQ(homeExpanded("~", "/home/u"), "/home/u");
  // Only a tilde that stands alone or before a slash is replaced, so a name that merely begins
  // with one stays whole.
  EXPECT_EQ(homeExpanded("~other/envelopes", "/home/u"), "~other/envelopes");
  EXPECT_EQ(homeExpanded("/srv/books", "/home/u"), "/srv/books");
  EXPECT_EQ(homeExpanded("~/envelopes", nullptr), "~/envelopes");
}

TEST(BooksFolder, FirstUseMakesPrivateFoldersAndTwoEmptyBooks) {
  const TempDirectory dir;
  // None of the three levels exists yet, so the call has to make the parents as well as the last
  // folder.
  const std::string folder = dir / "share/deeper/kestrun";
  std::string error;
  ASSERT_TRUE(prepareBooksFolder(folder, {"RETADD.DAT", "MAILADD.DAT"}, error)) << error;
  for (const char* made : {"share", "share/deeper", "share/deeper/kestrun"}) {
    struct stat info {};
    ASSERT_EQ(::stat((dir / made).c_str(), &info), 0);
    // The mask drops the file type bits of st_mode; what is left must be owner-only on each level
    // made, parents included.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
  for (const char* book : {"RETADD.DAT", "MAILADD.DAT"}) {
    EXPECT_TRUE(fs::is_regular_file(folder + "/" + book)) << book;
    EXPECT_EQ(fs::file_size(folder + "/" + book), 0u) << book;
  }
}

TEST(BooksFolder, BooksThatAreThereStayAsTheyAre) {
  const TempDirectory dir;
  const std::string old = "\"Ida Quill\",\"5 Fern Row\",\"Elmstead\",\"QC\",\"J0J 1J0\"\r\n\x1a";
  writeFile(dir / "RETADD.DAT", old);
  std::string error;
  ASSERT_TRUE(prepareBooksFolder(dir.path().string(), {"RETADD.DAT", "MAILADD.DAT"}, error))
      << error;
  EXPECT_EQ(readFile(dir / "RETADD.DAT"), old);
  EXPECT_TRUE(fs::exists(dir / "MAILADD.DAT"));
  // A second start changes nothing.
  writeFile(dir / "MAILADD.DAT", "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n");
  ASSERT_TRUE(prepareBooksFolder(dir.path().string(), {"RETADD.DAT", "MAILADD.DAT"}, error));
  EXPECT_EQ(readFile(dir / "MAILADD.DAT"), "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n");
}

TEST(BooksFolder, AFolderThatCannotBeMadeSaysWhy) {
  const TempDirectory dir;
  writeFile(dir / "share", "a file where the folder would be");
  std::string error;
  EXPECT_FALSE(prepareBooksFolder(dir / "share/kestrun", {"RETADD.DAT"}, error));
  // The rest of the wording is left open; the message only has to contain the path that is in the
  // way.
  EXPECT_NE(error.find(dir / "share"), std::string::npos) << error;
  EXPECT_FALSE(prepareBooksFolder(dir / "share", {"RETADD.DAT"}, error));
  // The variable still held the text of the first failure, so equality also shows that the message
  // is replaced, not added to.
  EXPECT_EQ(error, dir / "share" + " is not a folder");
}

TEST(BooksFolder, FilesAreOpenedInTheBooksFolder) {
  const TempDirectory cwd, books;
  writeFile(books / "RETADD.DAT", "in the books folder");
  // Both folders hold the same name with different contents, so the bytes read tell which one was
  // used.
  writeFile(cwd / "RETADD.DAT", "in the current folder");
  const fs::path before = fs::current_path();
  fs::current_path(cwd.path());
  PosixFileSystem files;
  files.setFolder(books.path().string());
  auto opened = files.open("RETADD.DAT", OpenMode::Read);
  // The current directory belongs to the whole process. It is put back before the first ASSERT,
  // which on failure would leave the test at once and the later tests in the wrong directory.
  fs::current_path(before);
  ASSERT_TRUE(opened.ok());
  std::uint8_t buffer[64];
  const auto read = opened.value->read(buffer);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read.value), "in the books folder");
  EXPECT_EQ(files.open("MAILADD.DAT", OpenMode::Read).error, ErrorCode::FileNotFound);
}

}  // namespace
}  // namespace kestrun::platform
