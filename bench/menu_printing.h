#pragma once

// The built program at its menu with both addresses chosen, printing envelopes with choice 5:
// the print figures measured from outside, the menu beside kestrun merge.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/pty_program.h"
#include "support/temp_files.h"

namespace kestrun_bench {

using kestrun::testing::PtyProgram;
using Clock = PtyProgram::Clock;

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Peak resident memory of a process so far, in KiB.
inline long peakKilobytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// The return and the mailing address that every printed envelope of the figures carries.
inline constexpr const char* kReturnBook =
    "\"Ada Hill\",\"12 Fern Row\",\"Port Alder\",\"BC\",\"V0N 1A0\"\r\n";
inline constexpr const char* kMailingBook =
    "\"Lena Marchand\",\"88 Rue Cartier\",\"Lac-Brome\",\"ON\",\"E4L 1B2\"\r\n";

// Choice 1 at the menu: return address `returnNumber` and mailing address `mailingNumber`,
// until the menu is back.
inline void chooseAddresses(PtyProgram& program, int returnNumber, int mailingNumber) {
  program.send("1\r");
  program.read(std::chrono::milliseconds(300), "RETURN ADDRESS FOR");
  program.send(std::to_string(returnNumber) + "\r");
  program.read(std::chrono::milliseconds(300), "MAILING ADDRESS FOR");
  program.send(std::to_string(mailingNumber) + "\r");
  program.read(std::chrono::milliseconds(300), "MAIN MENU");
}

struct MenuRun {
  std::unique_ptr<kestrun::testing::TempDirectory> folder;
  std::unique_ptr<PtyProgram> program;
};

// The program at its menu with both addresses chosen, printing to `target` (in `folder`),
// with `environment` besides; no settings file of the user's.
inline MenuRun startAtMenu(const std::string& binary, const std::string& target,
                           std::vector<std::string> environment = {}) {
  MenuRun run;
  run.folder = std::make_unique<kestrun::testing::TempDirectory>();
  kestrun::testing::writeFile(run.folder->path() / "RETADD.DAT", kReturnBook);
  kestrun::testing::writeFile(run.folder->path() / "MAILADD.DAT", kMailingBook);
  environment.push_back("KESTRUN_LPT1=" + target);
  environment.push_back("XDG_CONFIG_HOME=" + (run.folder->path() / "config").string());
  run.program = std::make_unique<PtyProgram>(binary, run.folder->path(), environment);
  PtyProgram& program = *run.program;
  program.read(std::chrono::milliseconds(300), "ENTER CHOICE", std::chrono::seconds(40));
  chooseAddresses(program, 1, 1);
  return run;
}

// One envelope: the time from the Enter of choice 5 to the last byte of the menu drawn again.
inline double printOnce(PtyProgram& program) {
  program.send("5");
  program.read(std::chrono::milliseconds(30));
  const auto enter = Clock::now();
  program.send("\r");
  // The menu is drawn again as the changes to the screen: on an unchanged menu only the typed
  // choice is erased, the cursor back over it (Backspace, blank, Backspace).
  const std::string drawn =
      program.read(std::chrono::milliseconds(50), "\b \b", std::chrono::seconds(30));
  if (drawn.find("Device") != std::string::npos) {
    std::fprintf(stderr, "printing failed: the program shows an error report\n");
    std::exit(1);
  }
  return millisecondsBetween(enter, program.lastByte());
}

// `count` envelopes in one run of the program on `target` (with `environment` besides), each
// one's time; `beforeTheEnd` sees the run after the last envelope, before choice 6 ends it.
inline std::vector<double> printInOneRun(const std::string& binary, const std::string& target,
                                         int count, const std::vector<std::string>& environment = {},
                                         const std::function<void(MenuRun&)>& beforeTheEnd = {}) {
  MenuRun run = startAtMenu(binary, target, environment);
  std::vector<double> times;
  for (int n = 0; n < count; ++n) times.push_back(printOnce(*run.program));
  if (beforeTheEnd) beforeTheEnd(run);
  run.program->send("6\r");
  run.program->waitForExit();
  return times;
}

// The command line of a printing bench, PATH-TO-KESTRUN [ENVELOPES]: the binary's absolute
// path (the program starts in a folder of its own) and the envelopes (1000 unless given).
// False, with the usage on standard error, when the binary is not named.
inline bool benchArguments(int argc, char** argv, std::string& binary, int& envelopes) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH-TO-KESTRUN [ENVELOPES]\n", argv[0]);
    return false;
  }
  binary = std::filesystem::absolute(argv[1]).string();
  envelopes = argc > 2 ? std::atoi(argv[2]) : 1000;
  return true;
}

}  // namespace kestrun_bench
