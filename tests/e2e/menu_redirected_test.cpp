// The built program with its keys from a file and no terminal at all (a session of its own):
// every way of ending gives exit code 0, and what the program writes goes to the redirected
// standard output.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>

#include "kestrun_session.h"

namespace {

using kestrun::testing::TempDirectory;

using kestrun::testing::readFile;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program in `dir` with `input` as standard input, without a controlling terminal,
// on the fast clock so that a title screen's wait passes quickly.
Outcome runWithoutTerminal(const std::filesystem::path& dir, const std::string& input) {
  const auto inPath = dir / "keys.in", outPath = dir / "out", errPath = dir / "err";
  std::ofstream(inPath, std::ios::binary) << input;
  std::vector<std::string> environment = kestrun::testing::fastClockEnvironment();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (setsid() < 0 || chdir(dir.c_str()) != 0) _exit(126);
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (std::string& e : environment) putenv(e.data());
    execl(KESTRUN_BINARY, KESTRUN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
             readFile(outPath), readFile(errPath)};
}

std::string report(const std::string& message) {
  return "\r\n" + message + " in module KESTRUN1 at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

TEST(MenuRedirected, EveryEndGivesExitCodeZero) {
  const std::string book = "\"Ines Marlow\",\"40 Copse Rd\",\"Elmvale\",\"ON\",\"L0L 1P0\"\r\n";
  struct Case {
    const char* what;
    std::string input;
    std::string output;  // a pattern of the whole standard output
  };
  const Case cases[] = {
      {"choice 6", "6\r", ""},
      {"trips through the menu, then 6", "7\r0\r\n-1\r2.5\r1\r1\r6\r", ""},
      {"no input at all", "", report("Input past end of file")},
      {"input ending inside the menu entry", "7\r6", report("Input past end of file")},
      {"input ending inside the add form", "2\rNia Brook\r12 Fen St\r", report("Input past end of file")},
      {"Ctrl-C", "12\x03", "\\*Break\\*"},
      {"a missing book", "3\r", report("File not found")},
  };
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
    EXPECT_EQ(run.err, "");
    // Nothing half-typed reaches a book.
    EXPECT_EQ(readFile(dir.path() / "RETADD.DAT"), book);
  }
}

}  // namespace
