#pragma once

// The run-time error codes of the program. Every failure of the outside world (files, the
// printer, the terminal) is turned into one of these by the platform layer; the core turns
// them into the error report.

#include <string_view>

namespace kestrun {

// The one table of the codes: the name used in the code, the number, the message.
#define KESTRUN_ERROR_CODES(X)                        \
  X(IllegalFunctionCall, 5, "Illegal function call")  \
  X(OutOfStringSpace, 14, "Out of string space")      \
  X(DeviceTimeout, 24, "Device timeout")              \
  X(DeviceFault, 25, "Device fault")                  \
  X(OutOfPaper, 27, "Out of paper")                   \
  X(FileNotFound, 53, "File not found")               \
  X(DeviceIOError, 57, "Device I/O error")            \
  X(DiskFull, 61, "Disk full")                        \
  X(InputPastEndOfFile, 62, "Input past end of file") \
  X(TooManyFiles, 67, "Too many files")               \
  X(DeviceUnavailable, 68, "Device unavailable")      \
  X(PermissionDenied, 70, "Permission denied")        \
  X(DiskNotReady, 71, "Disk not ready")               \
  X(DiskMediaError, 72, "Disk-media error")           \
  X(PathFileAccessError, 75, "Path/File access error")

enum class ErrorCode : int {
  None = 0,
#define KESTRUN_ERROR_ENUMERATOR(name, number, message) name = number,
  KESTRUN_ERROR_CODES(KESTRUN_ERROR_ENUMERATOR)
#undef KESTRUN_ERROR_ENUMERATOR
};

// The message of a code; empty for None and for a number the table does not have.
constexpr std::string_view errorMessage(ErrorCode code) {
  switch (code) {
#define KESTRUN_ERROR_MESSAGE(name, number, message) \
  case ErrorCode::name:                              \
    return message;
    KESTRUN_ERROR_CODES(KESTRUN_ERROR_MESSAGE)
#undef KESTRUN_ERROR_MESSAGE
    case ErrorCode::None:
      break;
  }
  return {};
}

}  // namespace kestrun
