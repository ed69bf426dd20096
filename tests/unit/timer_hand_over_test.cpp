#include "app/hand_over_timer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "platform/memory/memory_platform.h"
#include "support/fatal_error.h"

namespace kestrun {
namespace {

using State = HandOverTimer::State;

bool refused(HandOverTimer& timer, int seconds) {
  return testing::errorCodeOf([&] { timer.setInterval(seconds); }) ==
         ErrorCode::IllegalFunctionCall;
}

// Ticks the timer n times, passing a statement boundary after each; how many delivered.
int tickAndCount(HandOverTimer& timer, int n) {
  int delivered = 0;
  for (int i = 0; i < n; ++i) {
    timer.tick();
    delivered += timer.statementBoundary();
  }
  return delivered;
}

TEST(HandOverTimer, SecondsBecomeTicksWithAFifthRoundedHalfUp) {
  const std::pair<int, std::uint32_t> cases[] = {{1, 18},  {2, 36},   {3, 55},
                                                 {4, 73},  {5, 91},   {7, 127},
                                                 {8, 146}, {15, 273}, {86400, 1'572'480}};
  for (const auto& [seconds, ticks] : cases) {
    HandOverTimer timer;
    timer.setInterval(seconds);
    EXPECT_EQ(timer.interval(), ticks) << seconds;
    EXPECT_EQ(timer.countdown(), ticks) << seconds;
  }
}

TEST(HandOverTimer, IntervalsOutsideOneSecondToADayAreRefused) {
  HandOverTimer timer;
  timer.setInterval(15);
  for (int seconds : {0, -1, 86401, INT_MIN, INT_MAX}) {
    EXPECT_TRUE(refused(timer, seconds)) << seconds;
  }
  EXPECT_EQ(timer.interval(), 273u);  // the refused calls changed nothing
}

TEST(HandOverTimer, DeliveredOnceThenHeldWithExpiriesRememberedOnly) {
  HandOverTimer timer;
  timer.turnOn();
  timer.setInterval(15);
  EXPECT_EQ(tickAndCount(timer, 272), 0);
  EXPECT_EQ(tickAndCount(timer, 1), 1);  // the 273rd tick
  EXPECT_EQ(timer.state(), State::Held);
  EXPECT_FALSE(timer.pending());

  EXPECT_EQ(tickAndCount(timer, 273 * 3), 0);
  EXPECT_EQ(timer.state(), State::Held);
  EXPECT_TRUE(timer.pending());  // the later expiries are remembered
  EXPECT_EQ(timer.countdown(), 273u);
}

TEST(HandOverTimer, TurnOnAgainDeliversThePendingExpiry) {
  HandOverTimer timer;
  timer.turnOn();
  timer.setInterval(1);
  EXPECT_EQ(tickAndCount(timer, 18), 1);
  EXPECT_EQ(tickAndCount(timer, 18), 0);
  ASSERT_TRUE(timer.pending());
  timer.turnOn();  // from held: the countdown goes on, the pending expiry is delivered
  EXPECT_EQ(timer.countdown(), 18u);
  EXPECT_TRUE(timer.statementBoundary());
  EXPECT_FALSE(timer.statementBoundary());
}

TEST(HandOverTimer, OffCountsNothingAndTurningOnRestartsTheCountdown) {
  HandOverTimer timer;
  timer.setInterval(1);
  EXPECT_EQ(tickAndCount(timer, 100), 0);
  EXPECT_FALSE(timer.pending());
  EXPECT_EQ(timer.countdown(), 18u);

  // Turned on before any interval is set, there is nothing to count down.
  HandOverTimer early;
  early.turnOn();
  EXPECT_EQ(tickAndCount(early, 100), 0);
  early.setInterval(15);  // the countdown starts here
  EXPECT_EQ(tickAndCount(early, 272), 0);
  EXPECT_EQ(tickAndCount(early, 1), 1);

  timer.tick();
  timer.turnOn();
  EXPECT_EQ(timer.countdown(), 18u);
  EXPECT_EQ(tickAndCount(timer, 17), 0);
  EXPECT_EQ(tickAndCount(timer, 1), 1);
}

TEST(ClockTick, BoundariesOnTheMonotonicClock) {
  EXPECT_EQ(tickStart(0), 0u);
  EXPECT_EQ(tickStart(1), 54'925'402u);                  // 65536 / 1193182 s, rounded up
  EXPECT_EQ(tickStart(1'193'182), 65'536'000'000'000u);  // a whole number of seconds
  for (std::uint64_t tick : {1ull, 273ull, 1'000'003ull, 300'000'000'000ull}) {
    EXPECT_EQ(tickAt(tickStart(tick)), tick);
    EXPECT_EQ(tickAt(tickStart(tick) - 1), tick - 1);
  }
}

// The title wait, started at each phase of a tick: the hand-over comes on the 273rd tick,
// 14.94 to 14.99 s later, after one sleep per tick.
TEST(TitleWait, HandsOverOnThe273rdTickAfterTheIntervalIsSet) {
  const std::uint64_t base = tickStart(5'000'000);
  const std::uint64_t phases[] = {base, base + 1, base + 27'000'000, tickStart(5'000'001) - 1};
  for (std::uint64_t start : phases) {
    platform::ManualClock clock;
    clock.now = start;
    int sleeps = 0;
    bool eachSleepWaits = true;
    clock.onSleep = [&](std::uint64_t until) {
      ++sleeps;
      eachSleepWaits = eachSleepWaits && until > clock.now;
    };
    HandOverTimer timer;
    const std::uint64_t setAt = tickAt(clock.nowNanoseconds());
    timer.turnOn();
    timer.setInterval(15);
    waitForHandOver(clock, timer, setAt);

    SCOPED_TRACE(start - base);
    EXPECT_EQ(tickAt(clock.now), setAt + 273);
    EXPECT_EQ(timer.state(), State::Held);
    const std::uint64_t waited = clock.now - start;
    EXPECT_GT(waited, 14'939'000'000u);
    EXPECT_LE(waited, 14'995'000'000u);
    EXPECT_EQ(sleeps, 1);  // straight through to the tick on which the countdown runs out
    EXPECT_TRUE(eachSleepWaits);
  }
}

TEST(TitleWait, CountsTheTicksThatPassedBeforeTheWaitBegan) {
  platform::ManualClock clock;
  clock.now = tickStart(700) + 10;
  HandOverTimer timer;
  const std::uint64_t setAt = tickAt(clock.now);
  timer.turnOn();
  timer.setInterval(15);
  clock.now = tickStart(700 + 100) + 5;  // the screen took a while to show
  waitForHandOver(clock, timer, setAt);
  EXPECT_EQ(tickAt(clock.now), setAt + 273);
}

TEST(TitleWait, AClockJumpDeliversAtOnceAndOnlyOnce) {
  platform::ManualClock clock;
  clock.now = 3'000'000'000;
  int sleeps = 0;
  clock.onSleep = [&](std::uint64_t) {
    ++sleeps;
    clock.now += 3'600'000'000'000;  // suspended for an hour
  };
  HandOverTimer timer;
  timer.turnOn();
  timer.setInterval(15);
  waitForHandOver(clock, timer, tickAt(clock.nowNanoseconds()));
  EXPECT_EQ(sleeps, 1);
  EXPECT_EQ(timer.state(), State::Held);
  EXPECT_FALSE(timer.statementBoundary());
}

TEST(TitleWait, APendingExpiryIsDeliveredWithoutSleeping) {
  platform::ManualClock clock;
  int sleeps = 0;
  clock.onSleep = [&](std::uint64_t) { ++sleeps; };
  HandOverTimer timer;
  timer.turnOn();
  timer.setInterval(1);
  for (int i = 0; i < 18; ++i) timer.tick();  // expired, and no statement boundary yet
  timer.setInterval(15);
  waitForHandOver(clock, timer, tickAt(clock.nowNanoseconds()));
  EXPECT_EQ(sleeps, 0);
  EXPECT_EQ(timer.state(), State::Held);
}

}  // namespace
}  // namespace kestrun
