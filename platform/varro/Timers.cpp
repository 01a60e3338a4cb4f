/*
 * Keeps jobs in a map sorted by deadline and posts those that are due to their queues. Adding a
 * timer, moving a frozen clock and the watching worker all end in postDueLocked, under one mutex.
 * The worker is taken from the pool when the first timer needs it and given back when none is left
 * or the clock is frozen.
 */
#include "platform/varro/Timers.h"

#include <chrono>

#include "platform/varro/Clock.h"
#include "platform/varro/Memory.h"
#include "platform/varro/Pool.h"

namespace pl::varro {

Timers& Timers::shared() {
  static auto* const timers = onceThereIsMemory([] { return new Timers; });
  return *timers;
}

void Timers::add(varro_time_t deadline, Queue& queue, Job job) {
  const std::lock_guard lock(mutex_);
  // Even a job that is due takes its place among the others, so as not to overtake one that was due before it.
  const auto added = onceThereIsMemory([&] {
    // The temporary Timer owns this reference, so if emplace runs out of memory it is given back
    // before the step repeats.
    queue.retain();
    return timers_.emplace(deadline, Timer{{&queue, Release()}, job});
  });
  // The watcher sleeps until the old earliest deadline and would oversleep this one.
  if (added == timers_.begin()) earliestChanged_.notify_one();
  postDueLocked();

  if (needWatching() && !watched_) {
    Pool::shared().submit({[](void* timers) { static_cast<Timers*>(timers)->watch(); }, this});
    watched_ = true;
  }
}

std::optional<varro_time_t> Timers::nextDeadline() {
  const std::lock_guard lock(mutex_);
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first;
}

void Timers::postDue() {
  const std::lock_guard lock(mutex_);
  postDueLocked();
}

void Timers::watch() {
  std::unique_lock lock(mutex_);
  while (needWatching()) {
    const std::chrono::nanoseconds earliest(timers_.begin()->first);
    // May also return early, for a new earliest timer or for no reason. That is harmless, because
    // postDueLocked compares with the clock again.
    earliestChanged_.wait_until(lock, std::chrono::steady_clock::time_point(earliest));
    postDueLocked();
  }
  watched_ = false;
}

void Timers::postDueLocked() {
  const varro_time_t now = Clock::now();
  while (!timers_.empty() && timers_.begin()->first <= now) {
    const Timer& timer = timers_.begin()->second;
    timer.queue->async(timer.job);
    // Comes after async, because erasing releases the queue, perhaps its last reference, and ends
    // the life of the timer used above.
    timers_.erase(timers_.begin());
  }
}

bool Timers::needWatching() const {
  return !timers_.empty() && !Clock::isFrozen();
}

}  // namespace pl::varro
