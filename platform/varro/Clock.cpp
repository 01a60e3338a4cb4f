/*
 * Reads the steady clock for deadlines and the system clock for calendar time, or, once frozen,
 * returns two stored readings instead. The two exported functions go through Clock, so freezing
 * reaches them as well. Nothing here thaws the clock; a later freezeAt only moves the readings.
 */
#include "platform/varro/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>

namespace pl {
namespace {

std::atomic<bool> frozen = false;
std::atomic<varro_time_t> frozenNow = 0;
std::atomic<PLAbsoluteTime> frozenAbsoluteTime = 0.0;

}  // namespace

varro_time_t Clock::now() {
  if (isFrozen()) return frozenNow;
  return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PLAbsoluteTime Clock::absoluteTime() {
  if (isFrozen()) return frozenAbsoluteTime;
  constexpr std::chrono::seconds kEpoch(static_cast<int64_t>(kPLAbsoluteTimeIntervalSince1970));
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch() - kEpoch).count();
}

void Clock::freezeAt(varro_time_t now, PLAbsoluteTime absoluteTime) {
  // In this order, whoever turns an absolute time into a deadline meanwhile gets one that is not early.
  frozenNow = now;
  frozenAbsoluteTime = absoluteTime;
  // Set last, so that a thread that sees the flag also finds both readings stored.
  frozen = true;
}

bool Clock::isFrozen() {
  return frozen;
}

}  // namespace pl

PLAbsoluteTime PLAbsoluteTimeGetCurrent() {
  return pl::Clock::absoluteTime();
}

varro_time_t varro_time(int64_t nanoseconds) {
  const varro_time_t now = pl::Clock::now();
  // Saturates instead of overflowing: with now at max - 5 and a delay of 10, min picks 5 and the
  // result is max. A negative delay gives a time already past.
  return now + std::min(nanoseconds, std::numeric_limits<varro_time_t>::max() - now);
}
