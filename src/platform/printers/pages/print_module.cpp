// The print module's one interface over its targets.

#include "platform/printers/pages/print_targets.h"

namespace kestrun::platform {

PrintModule& printModule() {
  static PrintTargets print;
  return print;
}

}  // namespace kestrun::platform
