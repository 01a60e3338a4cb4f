/*
 * Makes serial and concurrent work queues on top of the platform's own, and pauses and resumes
 * them by a count. A caller gets a fresh queue, or one found by label and kind in a process-wide
 * map. Suspending and resuming change the count under a semaphore, and the platform is told only
 * when the count rises from zero or comes back down to it.
 */
#include "foundation/TEWorkQueue.h"

#include <cmath>
#include <limits>
#include <map>

namespace {

/// Rounds up, so that work which compares the clock with its due time never finds that it is early.
int64_t toNanoseconds(double seconds) {
  constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
  if (seconds <= 0) return 0;
  const double nanoseconds = std::ceil(seconds * 1e9);
  // As a double, kNever rounds up to 2^63, so the strict comparison keeps out each value that the
  // cast could not hold. NaN fails both comparisons and ends as kNever. A delay of 1e-10 s is 0.1
  // ns and becomes 1.
  return nanoseconds < static_cast<double>(kNever) ? static_cast<int64_t>(nanoseconds) : kNever;
}

varro_queue_attr_t attributeFor(TEWorkQueueKind kind) {
  return kind == TEWorkQueueKind::Concurrent ? varro_queue_attr_concurrent : varro_queue_attr_serial;
}

class TEWorkQueueManager final : public TESingleton<TEWorkQueueManager> {
 public:
  TERef<TEWorkQueue> getSharedQueue(const std::string& label, TEWorkQueueKind kind) {
    const TESemaphoreGuard guard(lock_);
    // A new pair gets an empty entry here, which the next line fills under the same lock, so two
    // threads cannot make two queues for one pair.
    TERef<TEWorkQueue>& queue = queues_[{label, kind}];
    if (!queue) queue = CreateWorkQueue(label, kind);
    return queue;
  }

 private:
  friend TESingleton;

  TEWorkQueueManager() = default;

  TESemaphoreHandle lock_;
  std::map<std::pair<std::string, TEWorkQueueKind>, TERef<TEWorkQueue>> queues_;
};

}  // namespace

void TEWorkQueue::reportSyncFromOwnWork() const {
  // An assert callback that makes the same call is not told again, or the two would call each other without end.
  static constinit thread_local bool isReporting = false;
  if (isReporting) return;
  isReporting = true;
  // Clears the flag even when the assert leaves by an exception; otherwise this thread would never
  // report again.
  const struct Done {
    ~Done() { isReporting = false; }
  } done;
  TEAssert(false,
           "A synchronous call on work queue %s came from its own work, and was refused: it would wait for ever.",
           label());
}

void TEWorkQueue::after(double seconds, void* context, varro_function_t function) {
  varro_after_f(varro_time(toNanoseconds(seconds)), queue_, context, function);
}

TEWorkQueue_Varro::TEWorkQueue_Varro(const std::string& label, TEWorkQueueKind kind)
    : TEWorkQueue(varro_queue_create(label.c_str(), attributeFor(kind)), kind) {}

TEWorkQueue_Varro::~TEWorkQueue_Varro() {
  // Balances the create in the constructor. It is done here because the base class also serves the
  // global queue, which is not created there.
  varro_release(queue());
}

std::string TEWorkQueue_Varro::label() const {
  const char* label = varro_queue_get_label(queue());
  return label && *label ? label : "(unlabeled)";
}

void TEWorkQueue_Varro::suspend() {
  // Declared before the guard, so it is destroyed after it, when suspendLock_ is free again.
  const TELogDeferral deferral;
  const TESemaphoreGuard guard(suspendLock_);
  // Only the step from 0 to 1 pauses. After a resume too many the count is -1, and this call just
  // brings it to 0.
  if (suspendCount_++ != 0) return;
  TELog(TELogCategory::Internal, "Pausing work queue: %s", label());
  varro_suspend(queue());
}

void TEWorkQueue_Varro::resume() {
  const TELogDeferral deferral;
  const TESemaphoreGuard guard(suspendLock_);
  if (--suspendCount_ != 0) return;
  TELog(TELogCategory::Internal, "Resuming work queue: %s", label());
  varro_resume(queue());
}

bool TEWorkQueue_Varro::isSuspended() const {
  const TESemaphoreGuard guard(suspendLock_);
  return suspendCount_ > 0;
}

TERef<TEWorkQueue> CreateWorkQueue(const std::string& label, TEWorkQueueKind kind) {
  return TEMake<TEWorkQueue_Varro>(label, kind);
}

TERef<TEWorkQueue> GetSharedWorkQueue(const std::string& label, TEWorkQueueKind kind) {
  // An enum can carry any number cast to it, and attributeFor would treat an unknown one as
  // serial.
  if (kind != TEWorkQueueKind::Serial && kind != TEWorkQueueKind::Concurrent) return nullptr;
  return TEWorkQueueManager::sharedInstance().getSharedQueue(label, kind);
}
