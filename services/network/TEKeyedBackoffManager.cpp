/*
 * Holds work back by key and runs it when the key's wait is over. Each enqueue, failure or success
 * changes the key's record and then calls `processPendingInvocations`, which either sets a timer
 * for the rest of the wait or runs all that is pending, in order. The timer calls the same method,
 * so the wait is checked again when it fires.
 */
#include "services/network/TEKeyedBackoffManager.h"

#include <utility>
#include <vector>

#include "foundation/TEScheduledInvocationDispatcher.h"
#include "services/network/TEAdServerBackoffRecord.h"

/// One key's backoff, and the work that waits for its end. It runs on the manager's queue.
class TEKeyedBackoffManager_KeyRecord final : public TESubordinateDispatchTarget {
 public:
  using Invocation = TEKeyedBackoffManager::Invocation;

  // Makes the record run on the manager's queue, timer included, so its members need no lock.
  TEDispatchTarget* getParentTarget() const override { return &TEKeyedBackoffManager::sharedInstance(); }

  void enqueue(Invocation invocation) {
    pendingInvocations_.push_back(std::move(invocation));
    processPendingInvocations();
  }

  void recordFailure() {
    backoff_.recordFailure();
    // The wait may have grown, so the timer is set for its new end.
    processPendingInvocations();
  }

  void recordSuccess() {
    backoff_.recordSuccess();
    processPendingInvocations();
  }

 private:
  void processPendingInvocations() {
    if (const double remaining = backoff_.remainingBackoff(); remaining > 0) {
      timer_.scheduleAt(PLAbsoluteTimeGetCurrent() + remaining);
      return;
    }
    // The list is emptied before the first call. An invocation that enqueues more then adds to a
    // new list and not to the one being walked, and none runs twice.
    for (const Invocation& invocation : std::exchange(pendingInvocations_, {})) invocation();
  }

  TEAdServerBackoffRecord backoff_;
  std::vector<Invocation> pendingInvocations_;
  TEScheduledInvocationDispatcher timer_{this, &TEKeyedBackoffManager_KeyRecord::processPendingInvocations};
};

TEKeyedBackoffManager::TEKeyedBackoffManager() : TESerialDispatchTarget("tevrakit.keyed-backoff-manager") {}

TEKeyedBackoffManager::~TEKeyedBackoffManager() = default;

void TEKeyedBackoffManager::enqueueInvocation(const std::string& key, Invocation invocation) {
  keyRecordForKey(key).enqueue(std::move(invocation));
}

void TEKeyedBackoffManager::reportFailure(const std::string& key) {
  keyRecordForKey(key).recordFailure();
}

void TEKeyedBackoffManager::reportSuccess(const std::string& key) {
  keyRecordForKey(key).recordSuccess();
}

TEKeyedBackoffManager::KeyRecord& TEKeyedBackoffManager::keyRecordForKey(const std::string& key) {
  // Indexing leaves a null reference for a new key, which the next line fills.
  TERef<KeyRecord>& record = records_[key];
  if (!record) record = TEMake<KeyRecord>();
  return *record;
}
