#include "app/error_report.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace kestrun {

namespace {

constexpr std::array<std::pair<int, std::string_view>, 15> kErrorTable{{
    {5, "Illegal function call"},
    {14, "Out of string space"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {53, "File not found"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
}};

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

std::string_view errorText(int code) {
  for (const auto& [number, text] : kErrorTable) {
    if (number == code) return text;
  }
  return "Unprintable error";
}

std::string errorAddress(const SourceLocation& where) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X:%04X", fileTag(where.file_name()),
                static_cast<unsigned>(where.line() & 0xFFFF));
  return buffer;
}

std::string errorReport(ErrorCode code, const SourceLocation& where) {
  std::string report = "\r\n";
  report += errorText(static_cast<int>(code));
  report += " in ";
  report += "module ";
  report += kModuleName;
  report += " at address ";
  report += errorAddress(where);
  report += "\r\n";
  return report;
}

}  // namespace kestrun
