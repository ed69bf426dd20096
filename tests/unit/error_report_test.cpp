#include "app/error_report.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "app/program.h"
#include "platform/memory/memory_platform.h"
#include "support/fatal_error.h"

namespace kestrun {
namespace {

// The error report a whole run writes when every file open fails with `code`: the run's
// first load (choice 1, typed on the title screen) is what fails.
std::string reportOfARunFailingWith(ErrorCode code) {
  platform::MemoryPlatform machine;
  machine.console.stdinConsole = false;  // no key is waited for after the report
  machine.fileSystem.openFault = code;
  machine.keys.type("1\r");
  EXPECT_EQ(run(machine), 0);
  return machine.console.output;
}

std::string reportPattern(std::string_view text) {
  return "\r\n" + std::string(text) + " in module KESTRUN1 at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
}

TEST(ErrorReport, EachCodeOfTheTableEndsTheRunWithItsOwnMessage) {
  struct Row {
    ErrorCode code;
    int number;
    std::string_view message;
  };
  // The program's own table, row by row.
  const Row table[] = {
#define KESTRUN_ERROR_ROW(name, number, message) {ErrorCode::name, number, message},
      KESTRUN_ERROR_CODES(KESTRUN_ERROR_ROW)
#undef KESTRUN_ERROR_ROW
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(static_cast<int>(row.code), row.number);
    EXPECT_FALSE(row.message.empty());
    const std::string report = reportOfARunFailingWith(row.code);
    EXPECT_TRUE(std::regex_match(report, std::regex(reportPattern(row.message)))) << report;
  }
  // The number is the stored error code that a report stands for.
  EXPECT_EQ(static_cast<int>(ErrorCode::PathFileAccessError), 75);
}

TEST(ErrorReport, ACodeOutsideTheTableIsUnprintable) {
  for (int code : {1, 76, 255}) {
    SCOPED_TRACE(code);
    const std::string report = reportOfARunFailingWith(static_cast<ErrorCode>(code));
    EXPECT_TRUE(std::regex_match(report, std::regex(reportPattern("Unprintable error")))) << report;
  }
  EXPECT_EQ(errorText(ErrorCode::None), "Unprintable error");
}

TEST(ErrorReport, PiecesInOrderWithAddress) {
  const auto where = SourceLocation::current();
  const std::string report = errorReport(ErrorCode::FileNotFound, where);
  EXPECT_TRUE(std::regex_match(report, std::regex(reportPattern("File not found")))) << report;
  // Different lines give different addresses; the same place gives the same one.
  const auto other = SourceLocation::current();
  EXPECT_NE(errorAddress(where), errorAddress(other));
  EXPECT_EQ(errorAddress(where), errorAddress(where));
}

TEST(ErrorReport, TheAddressNamesThePlaceThatFailedNotTheHelper) {
  // raiseFatal takes its caller's place by default.
  std::uint_least32_t line = 0;
  const std::optional<FatalError> error = testing::fatalErrorOf([&] {
    line = __LINE__ + 1;
    raiseFatal(ErrorCode::DiskFull);
  });
  ASSERT_TRUE(error);
  EXPECT_TRUE(std::string_view(error->where.file_name()).ends_with("error_report_test.cpp"))
      << error->where.file_name();
  EXPECT_EQ(error->where.line(), line);
}

}  // namespace
}  // namespace kestrun
