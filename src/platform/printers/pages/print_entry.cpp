// The entry point of kestrun-print.so.

#include "platform/posix/module_loader.h"
#include "platform/printers/pages/print_targets.h"

// Hands out the process-wide print module, a static that callers must not delete, or null when the
// caller's interface version differs.
extern "C" __attribute__((visibility("default"))) kestrun::platform::PrintModule*
kestrun_print_module(int version) {
  return version == kestrun::platform::kModuleInterfaceVersion ? &kestrun::platform::printModule()
                                                               : nullptr;
}
