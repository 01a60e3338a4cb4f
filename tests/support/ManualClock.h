#pragma once

#include <TevraPlatform/PLTime.h>
#include <TevraPlatform/varro.h>

#include <chrono>
#include <cstdint>

namespace test {

/// Freezes PLAbsoluteTimeGetCurrent and the queues' timers, and moves them together. Make it before any timer is
/// set. Time stays frozen after it is gone, so that no timer fires into a test that has ended.
///
/// Its grain is that of an absolute time, about a tenth of a microsecond: once `now()` has reached a timer's
/// moment, that timer has fired.
class ManualClock {
 public:
  /// Starts at the real present, rounded up to a whole second; in a relaunch, where the last launch left off.
  ManualClock();
  explicit ManualClock(PLAbsoluteTime start);
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  PLAbsoluteTime now() const { return PLAbsoluteTimeGetCurrent(); }

  /// Settles, then moves time on, stopping to settle at each timer's deadline, so that timers set by timers fire too.
  template <typename Rep, typename Period>
  void advance(std::chrono::duration<Rep, Period> duration) {
    advanceBy(std::chrono::round<std::chrono::nanoseconds>(duration));
  }

  /// Waits until no queue has work to run and no network exchange is in flight. Jobs on a suspended queue, callers
  /// blocked behind one and parked exchanges do not count. Works under real time too, where it ignores timers.
  /// If rest does not come it throws, which fails the test.
  static void settle();

  using Ticket = uint64_t;

  /// Excuses one of the exchanges now in flight from `settle`, because the server holds its answer on purpose.
  /// If that exchange times out, the ticket excuses no later one. Any thread.
  [[nodiscard]] static Ticket park();

  /// Call this on the thread that lets the answer go, before it does, or a `settle` there may miss the answer.
  static void unpark(Ticket ticket);

 private:
  void advanceBy(std::chrono::nanoseconds duration);
  PLAbsoluteTime absoluteTimeAt(varro_time_t moment) const;

  const PLAbsoluteTime start_;
  const varro_time_t origin_;
};

}  // namespace test
