// The platform's pieces that the commands add, on real files: a file written beside a book
// with the book's permissions and renamed over it, a file that knows it was replaced, and a
// repair that keeps the book's permissions.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "commands/book_check.h"
#include "platform/posix/posix_files.h"
#include "support/temp_files.h"

namespace kestrun::platform {
namespace {

using kestrun::testing::readFile;
using kestrun::testing::TempDirectory;
using kestrun::testing::writeFile;

mode_t permissionsOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(CommandFiles, WrittenBesideWithTheBooksPermissionsAndRenamedOverIt) {
  TempDirectory folder;
  const std::string book = folder / "RETADD.DAT";
  writeFile(book, "old");
  ::chmod(book.c_str(), 0640);
  PosixFileSystem files;
  Result<TemporaryFile> made = files.createBeside(book);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(std::filesystem::path(made.value.name).parent_path(), folder.path());
  EXPECT_EQ(std::filesystem::path(made.value.name).filename().string().rfind(".RETADD.DAT.", 0), 0u);
  EXPECT_EQ(permissionsOf(made.value.name), 0640u);
  const std::string bytes = "new";
  ASSERT_EQ(made.value.file->write(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
            ErrorCode::None);
  ASSERT_EQ(made.value.file->close(), ErrorCode::None);

  // A file open by the old name learns that it was replaced.
  Result<std::unique_ptr<File>> open = files.open(book, OpenMode::ReadWrite);
  ASSERT_TRUE(open.ok());
  EXPECT_FALSE(open.value->replaced());
  ASSERT_EQ(files.rename(made.value.name, book), ErrorCode::None);
  EXPECT_TRUE(open.value->replaced());
  EXPECT_EQ(readFile(book), "new");
  EXPECT_EQ(permissionsOf(book), 0640u);

  ASSERT_EQ(files.remove(book), ErrorCode::None);
  EXPECT_EQ(files.remove(book), ErrorCode::FileNotFound);
  EXPECT_EQ(files.open(book, OpenMode::ReadWrite).error, ErrorCode::FileNotFound);
  EXPECT_EQ(files.rename(folder / "none", book), ErrorCode::FileNotFound);
}

TEST(CommandFiles, ARepairKeepsTheBooksPermissionsAndItsOldBytes) {
  TempDirectory folder;
  const std::string book = folder / "MAILADD.DAT";
  const std::string old = "\"Ann\",\"1 A St\",\"Ajax\",\"ON\",\"L1S\"\n";
  writeFile(book, old);
  ::chmod(book.c_str(), 0600);
  PosixFileSystem files;
  const commands::BookRepair repair = commands::repairBook(files, book);
  EXPECT_TRUE(repair.repaired);
  EXPECT_EQ(readFile(book), "\"Ann\",\"1 A St\",\"Ajax\",\"ON\",\"L1S\"\r\n");
  EXPECT_EQ(readFile(book + ".bak"), old);
  EXPECT_EQ(permissionsOf(book), 0600u);
  EXPECT_EQ(permissionsOf(book + ".bak"), 0600u);  // as private as the book
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++left;
  }
  EXPECT_EQ(left, 2u);  // the book and its backup, no temporary file
}

}  // namespace
}  // namespace kestrun::platform
