// The built program with its keys from a file and no terminal at all (a session of its own):
// every way of ending gives exit code 0, and what the program writes goes to the redirected
// standard output.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "kestrun_session.h"

namespace {

using kestrun::testing::Outcome;
using kestrun::testing::reportPattern;
using kestrun::testing::runWithoutTerminal;
using kestrun::testing::TempDirectory;

using kestrun::testing::readFile;

TEST(MenuRedirected, EveryEndGivesExitCodeZero) {
  const std::string book = "\"Ines Marlow\",\"40 Copse Rd\",\"Elmvale\",\"ON\",\"L0L 1P0\"\r\n";
  struct Case {
    const char* what;
    std::string input;
    std::string output;  // a pattern of the whole standard output
  };
  // clang-format off
  const Case cases[] = {
      {"choice 6", "6\r", ""},
      {"trips through the menu, then 6", "7\r0\r\n-1\r2.5\r1\r1\r6\r", ""},
      {"no input at all", "", reportPattern("Input past end of file")},
      {"input ending inside the menu entry", "7\r6", reportPattern("Input past end of file")},
      {"input ending inside the add form", "2\rNia Brook\r12 Fen St\r", reportPattern("Input past end of file")},
      {"Ctrl-C", "12\x03", "\\*Break\\*"},
      {"a missing book", "3\r", reportPattern("File not found")},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    std::ofstream(dir.path() / "RETADD.DAT", std::ios::binary) << book;
    if (std::string(c.what) != "a missing book") {
      std::ofstream(dir.path() / "MAILADD.DAT", std::ios::binary) << book;
    }
    const Outcome run = runWithoutTerminal(dir.path(), c.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.output))) << run.out;
    // Only the missing book has a note after the end (its own test reads it).
    EXPECT_EQ(run.err.empty(), std::string(c.what) != "a missing book") << run.err;
    // Nothing half-typed reaches a book.
    EXPECT_EQ(readFile(dir.path() / "RETADD.DAT"), book);
  }
}

}  // namespace
