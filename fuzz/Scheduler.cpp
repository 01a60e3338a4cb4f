#include "fuzz/Scheduler.h"

#include <algorithm>
#include <deque>

#include "fuzz/Check.h"
#include "platform/varro/Clock.h"
#include "platform/varro/Pool.h"
#include "platform/varro/Timers.h"

namespace fuzz {
namespace {

using pl::Clock;
using pl::varro::Timers;

constexpr PLAbsoluteTime kStart = 800'000'000;

/// Many times what the longest script takes.
constexpr int kMostTurns = 20'000;

struct Turn {
  const void* queue;  ///< Null for the fuzzer's own work.
  std::function<void()> work;
};

std::deque<Turn> turns;

void take(const std::deque<Turn>::iterator& turn) {
  const std::function<void()> work = std::move(turn->work);
  turns.erase(turn);
  work();
}

void setClock(varro_time_t moment) {
  Clock::freezeAt(moment, kStart + static_cast<double>(moment) / 1e9);
  Timers::shared().postDue();
}

}  // namespace

void freezeClock() {
  setClock(0);
}

void post(std::function<void()> work) {
  turns.push_back({nullptr, std::move(work)});
}

void settle() {
  wait({});
}

void wait(std::chrono::seconds duration) {
  const varro_time_t end = varro_time(std::chrono::nanoseconds(duration).count());
  for (int count = 0; !turns.empty() || Clock::now() < end; ++count) {
    check(count < kMostTurns, "the library comes to rest");
    if (turns.empty()) {
      setClock(std::min(end, Timers::shared().nextDeadline().value_or(end)));
    } else {
      take(turns.begin());
    }
  }
}

}  // namespace fuzz

// With these defined, the linker leaves the platform's pool of threads in its archive.
namespace pl::varro {

Pool::Pool() : usualWorkers_(0) {}

Pool& Pool::shared() {
  static Pool pool;
  return pool;
}

void Pool::submit(Job job) {
  fuzz::turns.push_back({job.context, [job] { job.run(); }});
}

// Only a caller that is about to block asks.
bool Pool::ensureSupervised() {
  fuzz::check(false, "no queue waits for itself, or for one that is suspended");
  return false;
}

}  // namespace pl::varro

extern "C" decltype(varro_sync_f) __real_varro_sync_f;

/// Runs the jobs that are ahead of the caller, since no other thread will.
extern "C" bool __wrap_varro_sync_f(varro_queue_t queue, void* context, varro_function_t function) {
  const auto turn = std::ranges::find(fuzz::turns, queue, &fuzz::Turn::queue);
  if (turn != fuzz::turns.end()) fuzz::take(turn);
  return __real_varro_sync_f(queue, context, function);
}
