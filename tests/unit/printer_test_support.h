#pragma once

// Helpers of the printer tests: KESTRUN_LPT1 set for one test, a sample envelope and its
// expected bytes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "books/address_book.h"
#include "console/program_end.h"
#include "envelope/actions.h"
#include "envelope/printer_channel.h"
#include "platform/memory/memory_printer.h"
#include "platform/printers/pages/print_targets.h"
#include "platform/printers/printer_port.h"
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

// Plain addresses whose lines fit and have no letters below the baseline, for tests that
// check where the lines are printed.
inline Books plainBooks() {
  Books books;
  books.returnBook.slots[1] = {"Ada Hill", "12 Fern Row", "Port Alder", "BC", "V0N 1A0"};
  books.mailingBook.slots[1] = {"Lena Marchand", "88 Rue Cartier", "Lac-Brome", "ON", "E4L 1B2"};
  books.returnChoice = 1;
  books.mailingChoice = 1;
  return books;
}

// Addresses with bytes that a cooked terminal or a careless writer would change: a lone LF,
// a CR, ESC, flow-control and high bytes.
inline Books sampleBooks() {
  Books books;
  books.returnBook.slots[2] = {"Marta Ojeda", "17 Harrow Lane\n", "Quill Bay", "NS",
                               "B3K\x11"
                               "5T2"};
  books.mailingBook.slots[4] = {"Dr. \x82mile Vachon", "Suite\r9, 400 Larch St", "Thornbury", "ON",
                                "\x13N0H 2P0\x7f\xff"};
  books.returnChoice = 2;
  books.mailingChoice = 4;
  return books;
}

// The bytes of one envelope of `books`, as the channel writes them.
inline std::string envelopeBytes(const Books& books) {
  platform::MemoryPrinter printer;
  PrinterChannel channel(printer);
  printEnvelope(channel, books);
  return std::string(printer.bytes.begin(), printer.bytes.end());
}

// Runs one envelope; the error code that ended it, or None.
inline ErrorCode printOne(PrinterChannel& channel, const Books& books) {
  try {
    printEnvelope(channel, books);
  } catch (const FatalError& error) {
    return error.code;
  }
  return ErrorCode::None;
}

}  // namespace kestrun::testing
