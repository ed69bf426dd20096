// The book checker and its repair from arbitrary bytes: the findings lie in the file and come
// in its order, at most ten addresses load, the check of a file is the check of its bytes; and
// a repair either leaves the book exactly as it was, or writes a book that loads whole (the
// addresses it says it kept) with the old bytes kept beside it as RETADD.DAT.bak, closing every
// file it opened.

#include <cstdint>
#include <string>

#include "books/book_file.h"
#include "commands/book_check.h"
#include "fuzz_check.h"
#include "platform/memory/memory_files.h"
#include "support/fatal_error.h"

namespace {

using namespace kestrun;
using commands::BookCheck;
using commands::BookKind;

void checkFindings(const BookCheck& check, const std::string& bytes) {
  REQUIRE(check.loaded <= 10);
  std::uint64_t last = 0;
  for (const commands::BookFinding& finding : check.findings) {
    REQUIRE(finding.offset <= bytes.size());
    REQUIRE(finding.offset >= last);
    REQUIRE(!finding.text.empty());
    last = finding.offset;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const BookCheck mailing = commands::checkBookBytes(bytes, BookKind::Mailing);
  checkFindings(mailing, bytes);
  const BookCheck ret = commands::checkBookBytes(bytes, BookKind::Return);
  checkFindings(ret, bytes);

  platform::MemoryFileSystem files;
  files.put("RETADD.DAT", bytes);
  const BookCheck read = commands::checkBook(files, "RETADD.DAT");
  REQUIRE(read.loaded == ret.loaded && read.findings.size() == ret.findings.size());

  commands::BookRepair repair;
  const ErrorCode failed =
      testing::errorCodeOf([&] { repair = commands::repairBook(files, "RETADD.DAT"); });
  REQUIRE(files.openNow == 0);
  if (failed != ErrorCode::None || !repair.repaired) {
    REQUIRE(files.contents("RETADD.DAT") == bytes);
    return 0;
  }
  REQUIRE(files.contents("RETADD.DAT.bak") == bytes);
  AddressBook book{"RETADD.DAT", 1};
  REQUIRE(testing::errorCodeOf([&] { loadBook(files, book); }) == ErrorCode::None);
  REQUIRE(static_cast<std::size_t>(book.count) == repair.kept);
  return 0;
}
