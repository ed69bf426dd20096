#pragma once

// The run-time error codes of the program. Every failure of the outside world (files, the
// printer, the terminal) is turned into one of these by the platform layer; the core turns
// them into the error report.

namespace kestrun {

enum class ErrorCode : int {
  None = 0,
  IllegalFunctionCall = 5,
  OutOfStringSpace = 14,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  FileNotFound = 53,
  DeviceIOError = 57,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
};

}  // namespace kestrun
