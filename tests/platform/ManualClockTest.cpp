/*
 * Checks a clock that tests move by hand, together with the work queues that run on it. `advance`
 * moves time forward and stops at each deadline on the way, while `settle` waits until the work
 * that can run has run. Both must pass over callers stuck behind a suspended queue, and over an
 * activity that was parked, but must wait for other activities.
 */
#include "tests/support/ManualClock.h"

#include <gmock/gmock.h>

#include <atomic>
#include <ctime>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/varro/Activity.h"
#include "tests/support/Queue.h"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using Seconds = std::chrono::duration<double>;

TEST(Clock, CountsSecondsFrom2001) {
  const auto before = static_cast<double>(std::time(nullptr));
  const double unixTime = PLAbsoluteTimeGetCurrent() + kPLAbsoluteTimeIntervalSince1970;
  EXPECT_GE(unixTime, before);
  EXPECT_LE(unixTime, static_cast<double>(std::time(nullptr)) + 2);
}

class ManualClock : public testing::Test {
 protected:
  static constexpr PLAbsoluteTime kStart = 8e8;

  /// Checks that `settle` waits for an activity that another thread ends.
  void expectSettleToWaitFor(std::optional<pl::Activity>& activity) {
    std::atomic<bool> ending = false;
    const std::jthread ender([&] {
      for (int i = 0; i < 100; ++i) std::this_thread::yield();
      // The flag is set before the activity ends, so a `settle` that returns too early finds it
      // still false.
      ending = true;
      activity.reset();
    });
    clock.settle();
    EXPECT_TRUE(ending);
  }

  test::ManualClock clock{kStart};
  test::Queue queue;
};

TEST_F(ManualClock, StopsAtEachDeadlineInOrder) {
  std::vector<double> firedAt;
  const auto note = [&] { firedAt.push_back(PLAbsoluteTimeGetCurrent() - kStart); };
  queue.after(24h, note);
  queue.after(30s, note);
  // This fires at 10 s and sets another timer 5 s later from within a nested block, so 15 is noted
  // although no timer was set for it at the start. The one with a negative delay fires at once, at
  // 0.
  queue.after(10s, [&] { queue.async([&] { queue.after(5s, note); }); });
  queue.after(-1s, note);

  clock.advance(24h - 1us);
  EXPECT_THAT(firedAt, ElementsAre(0, 15, 30));
  clock.advance(1us);
  EXPECT_THAT(firedAt, ElementsAre(0, 15, 30, 86400));
  EXPECT_EQ(clock.now(), kStart + 86400);
}

TEST_F(ManualClock, FiresATimerAtExactlyTheAbsoluteTimeItWasSetFor) {
  std::mt19937_64 random(1);
  const auto upToAnHour = [&] { return std::chrono::nanoseconds(random() % std::chrono::nanoseconds(1h).count()); };
  std::chrono::nanoseconds elapsed(0);
  for (int i = 0; i < 1000; ++i) {
    const auto step = upToAnHour();
    clock.advance(step);
    elapsed += step;

    // Deadlines fall on whole seconds, which a double holds exactly at this size, so the checks
    // below can ask for equality.
    const auto due = std::chrono::ceil<std::chrono::seconds>(elapsed + upToAnHour());
    const PLAbsoluteTime time = kStart + Seconds(due).count();
    PLAbsoluteTime firedAt = 0;
    // The delay is rounded up, since a nanosecond too few would fire the timer before its time.
    queue.after(std::chrono::ceil<std::chrono::nanoseconds>(Seconds(time - clock.now())),
                [&] { firedAt = PLAbsoluteTimeGetCurrent(); });
    clock.advance(due - elapsed);
    elapsed = due;
    ASSERT_EQ(firedAt, time);
    ASSERT_EQ(clock.now(), time);
  }
}

TEST_F(ManualClock, SettlesPastAChainOfCallersBehindASuspendedQueue) {
  const test::Queue outer, middle, other;
  std::atomic<int> ran = 0;
  varro_suspend(queue.get());
  // `outer` waits for `middle`, which waits for the suspended queue, so two callers are blocked in
  // a chain. The second block on `outer` and the later timer on `other` get stuck behind them,
  // which makes three increments once the queue resumes.
  outer.async([&] { middle.sync([&] { queue.sync([&] { ++ran; }); }); });
  outer.async([&] { ++ran; });
  clock.settle();
  other.after(1s, [&] { middle.sync([&] { ++ran; }); });
  clock.advance(1min);
  EXPECT_EQ(ran, 0);

  varro_resume(queue.get());
  clock.settle();
  EXPECT_EQ(ran, 3);
}

TEST_F(ManualClock, WaitsForAnActivityOnlyWhileItIsNotParked) {
  std::optional<pl::Activity> exchange(std::in_place);
  const auto ticket = clock.park();
  // The activity is still open here; without the ticket this call would wait for it for ever.
  clock.advance(1min);
  clock.unpark(ticket);
  expectSettleToWaitFor(exchange);
}

TEST_F(ManualClock, WaitsForTheRetryOfAnExchangeThatTimedOutWhileParked) {
  std::optional<pl::Activity> exchange(std::in_place);
  const auto ticket = clock.park();
  // Ends the parked activity and begins a new one. The ticket covers the old one alone, so
  // `settle` has to wait for the new one although nothing has been unparked.
  exchange.emplace();
  expectSettleToWaitFor(exchange);
  clock.unpark(ticket);
}

}  // namespace
