#pragma once

#include <signal.h>

#include <ctime>

namespace kestrun::platform {

// A signal that a call may raise, held back during it and taken away after, so that the call
// fails instead of the process ending: SIGPIPE for a write to a connection that has gone away
// (EPIPE), SIGXFSZ for a write past a file-size limit (EFBIG). One that was already waiting
// before stays waiting.
class SignalHeld {
 public:
  explicit SignalHeld(int signal) {
    sigemptyset(&held_);
    sigaddset(&held_, signal);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending_ = sigismember(&pending, signal) == 1;
    pthread_sigmask(SIG_BLOCK, &held_, &previous_);
  }
  ~SignalHeld() {
    if (!alreadyPending_) {
      const timespec none{0, 0};
      while (sigtimedwait(&held_, nullptr, &none) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SignalHeld(const SignalHeld&) = delete;
  SignalHeld& operator=(const SignalHeld&) = delete;

 private:
  sigset_t held_{};
  sigset_t previous_{};
  bool alreadyPending_ = false;
};

}  // namespace kestrun::platform
