#include "tests/support/ManualClock.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/varro/Activity.h"
#include "platform/varro/Clock.h"
#include "platform/varro/Timers.h"
#include "tests/support/Relaunch.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using pl::Activity;
using pl::Clock;
using pl::varro::Timers;

constexpr auto kPatience = 45s;
constexpr auto kEagerness = 200us;

/// A ticket is the number of the latest activity at the time of parking, and can excuse none after it.
struct Parking {
  std::mutex mutex;
  std::multiset<ManualClock::Ticket> tickets;
};

Parking& parking() {
  static auto* const instance = new Parking;
  return *instance;
}

/// What keeps the process from being at rest.
struct Outstanding {
  size_t turns = 0;
  size_t activities = 0;
};

Outstanding outstanding() {
  const std::lock_guard lock(parking().mutex);
  const Activity::Census census = Activity::census();
  auto unexcused = census.activities.begin();
  for (const ManualClock::Ticket ticket : parking().tickets) {
    if (unexcused != census.activities.end() && *unexcused <= ticket) ++unexcused;
  }
  return {.turns = census.turns, .activities = static_cast<size_t>(census.activities.end() - unexcused)};
}

[[noreturn]] void giveUp(Outstanding work) {
  throw std::runtime_error("The process did not settle in " + std::to_string(kPatience.count()) +
                           " s. Jobs running, blocked or for ever posting more: " + std::to_string(work.turns) +
                           ". Network activities that are not parked (is the main run loop running?): " +
                           std::to_string(work.activities) + ".");
}

PLAbsoluteTime startTime() {
  const std::optional<LaunchContext> context = currentLaunch();
  return context ? context->startTime : std::ceil(Clock::absoluteTime());
}

void stopAt(varro_time_t moment, PLAbsoluteTime absoluteTime) {
  Clock::freezeAt(moment, absoluteTime);
  Timers::shared().postDue();
  ManualClock::settle();
}

}  // namespace

ManualClock::ManualClock() : ManualClock(startTime()) {}

ManualClock::ManualClock(PLAbsoluteTime start) : start_(start), origin_(Clock::now()) {
  Clock::freezeAt(origin_, start_);
}

// This polls, so that the library's queues need not spend anything on telling a test that they are idle.
void ManualClock::settle() {
  const auto began = std::chrono::steady_clock::now();
  for (Outstanding work = outstanding(); work.turns + work.activities > 0; work = outstanding()) {
    const auto waited = std::chrono::steady_clock::now() - began;
    if (waited > kPatience) giveUp(work);
    if (waited > kEagerness) std::this_thread::sleep_for(kEagerness);
  }
}

ManualClock::Ticket ManualClock::park() {
  const std::lock_guard lock(parking().mutex);
  return *parking().tickets.insert(Activity::census().latest);
}

void ManualClock::unpark(Ticket ticket) {
  const std::lock_guard lock(parking().mutex);
  parking().tickets.extract(ticket);
}

// A delay worked out from absolute times, and rounded up, can end just past the moment it stands for. So timers are
// judged by their absolute time, and the clock is put back on the target afterwards.
void ManualClock::advanceBy(std::chrono::nanoseconds duration) {
  const varro_time_t target = varro_time(duration.count());
  const PLAbsoluteTime end = absoluteTimeAt(target);
  settle();
  while (const auto deadline = Timers::shared().nextDeadline()) {
    if (absoluteTimeAt(*deadline - 1) > end) break;
    stopAt(*deadline, std::min(absoluteTimeAt(*deadline), end));
  }
  stopAt(target, end);
}

// Whole seconds are added apart from their fraction, so that the result is rounded only once.
PLAbsoluteTime ManualClock::absoluteTimeAt(varro_time_t moment) const {
  const std::chrono::nanoseconds elapsed(moment - origin_);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(elapsed);
  return (start_ + static_cast<double>(seconds.count())) + std::chrono::duration<double>(elapsed - seconds).count();
}

}  // namespace test
