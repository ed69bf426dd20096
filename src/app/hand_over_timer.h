#pragma once

// The program's one timer: counted down by the clock tick, delivered at a statement boundary.
// The title screen uses it to hand over to the main menu 15 seconds after it is drawn.

#include <cstdint>

#include "platform/platform.h"

namespace kestrun {

class HandOverTimer {
 public:
  enum class State { Off, On, Held };

  // Starts the tick counting (the first time) and lets expiries be delivered. Coming from off,
  // the countdown restarts from the interval; an expiry already pending is delivered at the
  // next statement boundary.
  void turnOn();

  // Sets the interval, 1 to 86400 seconds (else "Illegal function call"), and restarts the
  // countdown from it. The handler is set with it: the program's one timer has one handler,
  // the top of the main menu, and before an interval is set no tick is counted, so no expiry
  // can wait for a handler.
  void setInterval(int seconds);

  // One clock tick, as the clock interrupt counts it: the countdown runs down and, when it
  // runs out, restarts from the interval and marks the timer expired.
  void tick();

  // A statement boundary: takes an expiry and delivers it when the timer is on. True when the
  // expiry is delivered now; the caller then goes to the handler.
  bool statementBoundary();

  // The wait reads the countdown; the rest is read by the tests of the state machine.
  State state() const { return state_; }
  bool pending() const { return pending_; }
  std::uint32_t interval() const { return interval_; }
  std::uint32_t countdown() const { return countdown_; }

  // 18 ticks a second and a fifth of a tick more, rounded: 15 seconds are 273 ticks.
  static std::uint32_t ticksOf(int seconds);

 private:
  State state_ = State::Off;
  bool pending_ = false;
  bool expired_ = false;
  std::uint32_t interval_ = 0;
  std::uint32_t countdown_ = 0;
};

// The PC clock tick, 1193182 / 65536 times a second, counted on the monotonic clock from its
// origin: tick n is the time from tickStart(n) up to tickStart(n + 1).
std::uint64_t tickAt(std::uint64_t nanoseconds);
std::uint64_t tickStart(std::uint64_t tick);

// The title screen's wait: counts every tick that began after `lastCountedTick` into the
// timer, passes a statement boundary after each, and returns when an expiry is delivered.
// Between wake-ups it sleeps until the tick on which the countdown runs out. Reads and writes
// nothing else.
void waitForHandOver(platform::Clock& clock, HandOverTimer& timer, std::uint64_t lastCountedTick);

}  // namespace kestrun
