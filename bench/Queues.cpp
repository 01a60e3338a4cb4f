/*
 * Measures the bare cost of a serial varro queue: an asynchronous post against a hand-made queue,
 * and a synchronous call on an idle queue against an uncontended mutex. The posted function does
 * nothing, so only the queue's own work is timed.
 */
#include <TevraPlatform/varro.h>

#include <mutex>

#include "bench/support/BareQueue.h"
#include "bench/support/Comparison.h"

namespace bench {
namespace {

void doNothing(void*) {}

void postToSerialQueue(benchmark::State& state) {
  varro_queue_t queue = varro_queue_create("bench", varro_queue_attr_serial);
  for (auto _ : state) varro_async_f(queue, nullptr, doNothing);
  // Runs after all the posts, so none is left to compete with the next run. The loop has ended, so
  // this wait is not timed.
  varro_sync_f(queue, nullptr, doNothing);
  varro_release(queue);
}

void syncOnIdleQueue(benchmark::State& state) {
  varro_queue_t queue = varro_queue_create("bench", varro_queue_attr_serial);
  for (auto _ : state) varro_sync_f(queue, nullptr, doNothing);
  varro_release(queue);
}

void lockAndUnlock(benchmark::State& state) {
  std::mutex mutex;
  // The guard goes out of scope in each iteration, which therefore covers one lock and one unlock.
  for (auto _ : state) const std::lock_guard lock(mutex);
}

const Declared kPost(timed({.name = "post to a serial queue / mutex, deque and condition variable",
                            .figure = postToSerialQueue,
                            .baseline = postToBareQueue,
                            .target = costAtMost(2)}));

const Declared kSync(timed({.name = "sync on an idle queue / uncontended mutex",
                            .figure = syncOnIdleQueue,
                            .baseline = lockAndUnlock,
                            .target = costAtMost(5)}));

}  // namespace
}  // namespace bench
