#include "app/error_report.h"

#include <cstdint>
#include <cstdio>

namespace kestrun {

namespace {

constexpr std::string_view kModuleName = "KESTRUN1";

// CRC-16/CCITT of the file's base name: stable across builds in different folders.
std::uint16_t fileTag(std::string_view path) {
  if (auto slash = path.find_last_of('/'); slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  }
  std::uint16_t crc = 0xFFFF;
  for (unsigned char c : path) {
    crc ^= static_cast<std::uint16_t>(c << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

}  // namespace

std::string_view errorText(ErrorCode code) {
  const std::string_view message = errorMessage(code);
  return message.empty() ? "Unprintable error" : message;
}

std::string errorAddress(const SourceLocation& where) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X:%04X", fileTag(where.file_name()),
                static_cast<unsigned>(where.line() & 0xFFFF));
  return buffer;
}

std::string errorReport(ErrorCode code, const SourceLocation& where) {
  std::string report = "\r\n";
  report += errorText(code);
  report += " in ";
  report += "module ";
  report += kModuleName;
  report += " at address ";
  report += errorAddress(where);
  report += "\r\n";
  return report;
}

}  // namespace kestrun
