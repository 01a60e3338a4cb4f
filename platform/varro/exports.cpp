/*
 * Exposes queues, semaphores and timers as plain functions over opaque handles. A handle is the
 * address of the object's Releasable base, so varro_release takes either kind, while the other
 * functions cast down to the class they expect. That cast is unchecked: the caller must pass a
 * live handle of the right kind. Creation retries until there is memory.
 */
#include <TevraPlatform/varro.h>

#include "platform/varro/Memory.h"
#include "platform/varro/Queue.h"
#include "platform/varro/Semaphore.h"
#include "platform/varro/Timers.h"

using pl::varro::Queue;
using pl::varro::Releasable;
using pl::varro::Semaphore;
using pl::varro::Timers;

namespace {

template <typename Handle>
Handle toHandle(Releasable* object) {
  return reinterpret_cast<Handle>(object);
}

template <typename Class>
Class& fromHandle(void* handle) {
  // The first cast has to name Releasable, the type whose address toHandle stored; only then can
  // the compiler find the whole object from its base.
  return static_cast<Class&>(*static_cast<Releasable*>(handle));
}

}  // namespace

varro_queue_t varro_queue_create(const char* label, varro_queue_attr_t attr) {
  return toHandle<varro_queue_t>(pl::onceThereIsMemory([&] { return new Queue(label ? label : "", attr); }));
}

const char* varro_queue_get_label(varro_queue_t queue) {
  // Points into the queue's own string, so it is valid only while the queue lives.
  return fromHandle<Queue>(queue).label().c_str();
}

varro_queue_t varro_get_global_queue() {
  return toHandle<varro_queue_t>(&Queue::global());
}

void varro_release(void* object) {
  // The virtual call decides what release means: a queue gives up one reference and may live on, a
  // semaphore is deleted at once.
  if (object) fromHandle<Releasable>(object).release();
}

void varro_async_f(varro_queue_t queue, void* context, varro_function_t function) {
  fromHandle<Queue>(queue).async({function, context});
}

bool varro_sync_f(varro_queue_t queue, void* context, varro_function_t function) {
  return fromHandle<Queue>(queue).sync({function, context});
}

void varro_after_f(varro_time_t when, varro_queue_t queue, void* context, varro_function_t function) {
  Timers::shared().add(when, fromHandle<Queue>(queue), {function, context});
}

void varro_suspend(varro_queue_t queue) {
  fromHandle<Queue>(queue).suspend();
}

void varro_resume(varro_queue_t queue) {
  fromHandle<Queue>(queue).resume();
}

varro_semaphore_t varro_semaphore_create(long count) {
  return toHandle<varro_semaphore_t>(pl::onceThereIsMemory([&] { return new Semaphore(count); }));
}

void varro_semaphore_wait(varro_semaphore_t semaphore) {
  fromHandle<Semaphore>(semaphore).wait();
}

void varro_semaphore_signal(varro_semaphore_t semaphore) {
  fromHandle<Semaphore>(semaphore).signal();
}
