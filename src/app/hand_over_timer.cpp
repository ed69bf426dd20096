#include "app/hand_over_timer.h"

#include "common/program_end.h"

namespace kestrun {

namespace {

// A tick lasts 65536 / 1193182 s = 32768000000000 / 596591 ns.
constexpr std::uint64_t kTickNumerator = 32'768'000'000'000;
constexpr std::uint64_t kTickDenominator = 596'591;
__extension__ using Wide = unsigned __int128;

}  // namespace

std::uint32_t HandOverTimer::ticksOf(int seconds) {
  const auto n = static_cast<std::uint32_t>(seconds);
  return 18 * n + n / 5 + (n % 5 >= 3 ? 1 : 0);
}

void HandOverTimer::turnOn() {
  if (state_ == State::Off) countdown_ = interval_;
  state_ = State::On;
}

void HandOverTimer::setInterval(int seconds) {
  if (seconds < 1 || seconds > 86400) raiseFatal(ErrorCode::IllegalFunctionCall);
  interval_ = ticksOf(seconds);
  countdown_ = interval_;
}

void HandOverTimer::tick() {
  // Off, nothing is counted; without an interval there is nothing to count down.
  if (state_ == State::Off || interval_ == 0) return;
  if (countdown_ > 0) --countdown_;
  if (countdown_ == 0) {
    countdown_ = interval_;
    expired_ = true;
  }
}

bool HandOverTimer::statementBoundary() {
  if (expired_) {
    expired_ = false;
    if (state_ != State::Off) pending_ = true;
  }
  if (pending_ && state_ == State::On) {
    pending_ = false;
    state_ = State::Held;
    return true;
  }
  return false;
}

std::uint64_t tickAt(std::uint64_t nanoseconds) {
  return static_cast<std::uint64_t>(Wide{nanoseconds} * kTickDenominator / kTickNumerator);
}

std::uint64_t tickStart(std::uint64_t tick) {
  const Wide scaled = Wide{tick} * kTickNumerator;
  return static_cast<std::uint64_t>((scaled + kTickDenominator - 1) / kTickDenominator);
}

void waitForHandOver(platform::Clock& clock, HandOverTimer& timer, std::uint64_t lastCountedTick) {
  if (timer.statementBoundary()) return;
  for (;;) {
    const std::uint64_t now = tickAt(clock.nowNanoseconds());
    for (; lastCountedTick < now; ++lastCountedTick) {
      timer.tick();
      if (timer.statementBoundary()) return;
    }
    // Until the countdown runs out nothing can happen: the wait sleeps through to the tick on
    // which it does, and counts the ticks between when it wakes.
    const std::uint64_t ahead = timer.countdown() > 0 ? timer.countdown() : 1;
    clock.sleepUntil(tickStart(lastCountedTick + ahead));
  }
}

}  // namespace kestrun
