#pragma once

// Helpers of the printer tests: KESTRUN_LPT1 set for one test, a sample envelope and its
// expected bytes.

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "books/address_book.h"
#include "envelope/print_job.h"
#include "envelope/printer_channel.h"
#include "platform/memory/memory_printer.h"
#include "platform/printers/pages/print_targets.h"
#include "platform/printers/printer_port.h"
#include "support/envelope_books.h"
#include "support/fatal_error.h"
#include "support/processes.h"
#include "support/temp_files.h"

namespace kestrun::testing {

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Port options with the print module linked into the tests (or with none at all), so that no
// module file is looked for.
inline platform::PrinterPortOptions linkedPrintModule() {
  platform::PrinterPortOptions options;
  options.printModule = [] {
    return platform::Result<platform::PrintModule*>{ErrorCode::None, &platform::printModule()};
  };
  return options;
}
// Port options with a print module of the test's own, whose targets find their fonts with
// `findFonts`, or among those of `folders` only (none in an empty folder).
inline platform::PrinterPortOptions printModuleFindingFontsWith(platform::FontFinder findFonts) {
  auto module = std::make_shared<platform::PrintTargets>(std::move(findFonts));
  platform::PrinterPortOptions options;
  options.printModule = [module] {
    return platform::Result<platform::PrintModule*>{ErrorCode::None, module.get()};
  };
  return options;
}
inline platform::PrinterPortOptions printModuleWithFontsIn(std::vector<std::string> folders) {
  return printModuleFindingFontsWith(
      [folders] { return platform::EnvelopeFonts::findIn(folders); });
}
inline platform::PrinterPortOptions noPrintModule() {
  platform::PrinterPortOptions options;
  options.printModule = [] {
    return platform::Result<platform::PrintModule*>{ErrorCode::DeviceUnavailable, nullptr,
                                                    "no print module in this test"};
  };
  return options;
}

// What the port notes when no font of the envelope is there: the fixed-pitch one is looked
// for first.
inline constexpr const char* kNoFontsNote =
    "no sans monospaced font for the envelope (looked for DejaVu Sans Mono, Liberation Mono); "
    "install fonts-dejavu-core or fonts-liberation";

// Runs one envelope; the error code that ended it, or None.
inline ErrorCode printOne(PrinterChannel& channel, const Books& books) {
  return errorCodeOf([&] { printEnvelope(channel, books); });
}

// Prints one envelope in a child process whose home is `home`, with the port's `timeout`; its
// exit status is the error code. libcups remembers certificates in ~/.cups/ssl, but for root
// in /etc/cups/ssl: the child (print_one_child.cpp) runs as nobody under a root test, so that
// nothing is left outside the test's folder. It is a program started afresh, not a fork of the
// test, whose printer threads may be running.
inline int printAsUserWithHome(const std::string& target, const TempDirectory& home,
                               std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  if (::geteuid() == 0) ::chmod(home.path().c_str(), 0777);
  // The sanitizers' leak check reads its suppressions from the tester's folder, which nobody
  // may not be allowed to read (a clone in /root): the child, a process that prints one
  // envelope and ends, runs without it.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    if (!variable.starts_with("HOME=") && !variable.starts_with("LSAN_OPTIONS=") &&
        !variable.starts_with("ASAN_OPTIONS=")) {
      environment.emplace_back(variable);
    }
  }
  environment.push_back("HOME=" + home.path().string());
  const char* sanitizer = ::getenv("ASAN_OPTIONS");
  environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                        (sanitizer != nullptr && *sanitizer != '\0' ? ":" : "") + "detect_leaks=0");
  std::vector<std::string> args = {KESTRUN_PRINT_ONE_CHILD, target,
                                   std::to_string(timeout.count())};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return 127;
  return waitChild(pid);
}

}  // namespace kestrun::testing
