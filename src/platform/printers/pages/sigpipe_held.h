#pragma once

#include <signal.h>

#include "platform/printers/signal_held.h"

namespace kestrun::platform {

// Writing to a connection that has gone away must fail the write, not end the process with
// SIGPIPE: the signal is held back during the call and a SIGPIPE it raised is taken away.
class SigpipeHeld : public SignalHeld {
 public:
  SigpipeHeld() : SignalHeld(SIGPIPE) {}
};

}  // namespace kestrun::platform
