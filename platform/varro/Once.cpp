/*
 * Runs a function once for each flag and makes other callers of that flag wait until the run ends.
 * A function that throws puts the flag back to kNotRun, so one of the waiters, or a later caller,
 * runs its own function instead.
 */
#include <TevraPlatform/varro.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/varro/Job.h"
#include "platform/varro/Memory.h"

namespace {

enum : varro_once_t { kNotRun = 0, kRunning, kDone };

/// Shared by all flags: it is held only to change one, never while a function runs.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
};

}  // namespace

void varro_once_f(varro_once_t* flag, void* context, varro_function_t function) {
  const std::atomic_ref state(*flag);
  // Pairs with the store of kDone, so that a caller who skips the lock still sees what the
  // function wrote.
  if (state.load(std::memory_order_acquire) == kDone) return;

  static auto* const gate = pl::onceThereIsMemory([] { return new Gate; });
  std::unique_lock lock(gate->mutex);
  gate->changed.wait(lock, [&] { return state != kRunning; });
  if (state == kDone) return;

  state = kRunning;
  lock.unlock();
  const bool finished = pl::varro::Job{function, context}.run();
  lock.lock();
  state = finished ? kDone : kNotRun;
  // Wakes all, because waiters for other flags share this condition and a single wake-up could go
  // to one of them.
  gate->changed.notify_all();
}
