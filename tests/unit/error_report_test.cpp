#include "app/error_report.h"

#include <gtest/gtest.h>

#include <regex>
#include <string_view>

#include "common/program_end.h"

namespace kestrun {
namespace {

TEST(ErrorReport, TextsOfTheTableAndUnprintable) {
  // clang-format off
  const std::pair<int, const char*> cases[] = {
      {5, "Illegal function call"}, {14, "Out of string space"},  {24, "Device timeout"},
      {25, "Device fault"},         {27, "Out of paper"},         {53, "File not found"},
      {57, "Device I/O error"},     {61, "Disk full"},            {62, "Input past end of file"},
      {67, "Too many files"},       {68, "Device unavailable"},   {70, "Permission denied"},
      {71, "Disk not ready"},       {72, "Disk-media error"},     {75, "Path/File access error"},
      {0, "Unprintable error"},     {1, "Unprintable error"},     {76, "Unprintable error"},
  };
  // clang-format on
  for (const auto& [code, text] : cases)
    EXPECT_EQ(errorText(static_cast<ErrorCode>(code)), text) << code;
  EXPECT_EQ(static_cast<int>(ErrorCode::PathFileAccessError), 75);
}

TEST(ErrorReport, PiecesInOrderWithAddress) {
  const auto where = SourceLocation::current();
  const std::string report = errorReport(ErrorCode::FileNotFound, where);
  EXPECT_TRUE(std::regex_match(
      report,
      std::regex("\r\nFile not found in module KESTRUN1 at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
      << report;
  // Different lines give different addresses; the same place gives the same one.
  const auto other = SourceLocation::current();
  EXPECT_NE(errorAddress(where), errorAddress(other));
  EXPECT_EQ(errorAddress(where), errorAddress(where));
}

TEST(ErrorReport, TheAddressNamesThePlaceThatFailedNotTheHelper) {
  // raiseFatal takes its caller's place by default.
  std::uint_least32_t line = 0;
  try {
    line = __LINE__ + 1;
    raiseFatal(ErrorCode::DiskFull);
  } catch (const FatalError& error) {
    EXPECT_TRUE(std::string_view(error.where.file_name()).ends_with("error_report_test.cpp"))
        << error.where.file_name();
    EXPECT_EQ(error.where.line(), line);
  }
  EXPECT_NE(line, 0u);
}

}  // namespace
}  // namespace kestrun
