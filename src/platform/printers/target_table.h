#pragma once

// What LPT1 can stand for, one row each: how the KESTRUN_LPT1 value starts, and how that
// target opens. A new kind of target is a row here and a file that opens it.

#include <string_view>

#include "platform/printers/print_module.h"
#include "platform/printers/printer_target.h"

namespace kestrun::platform {

struct TargetKind {
  // How the KESTRUN_LPT1 value starts; empty for the last row, which takes every other value.
  std::string_view prefix;
  // The target is given the whole value (a URI), not what follows the prefix.
  bool keepsPrefix;
  // A pcl+ or page+ in front of the prefix forces what the printer is sent.
  bool takesFormat;
  // Opened by the print module, which is loaded for it; `open` is then given the module.
  bool needsModule;
  OpenedTarget (*open)(const TargetRequest& request, PrintModule* module);
};

// A KESTRUN_LPT1 value (not empty) read against the table: its row, and what the row's target
// is asked to open, with the format that a pcl+ or page+ in front of it forces.
struct TargetChoice {
  const TargetKind* kind;
  std::string_view address;
  PrintFormat format;
};
TargetChoice chooseTarget(std::string_view value);

// The targets that need no module.
OpenedTarget openDeviceTarget(const TargetRequest& request);
OpenedTarget openFileTarget(const TargetRequest& request);
OpenedTarget openSocketTarget(const TargetRequest& request);

}  // namespace kestrun::platform
