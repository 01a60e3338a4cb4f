#pragma once

#include <TevraPlatform/varro.h>

#include <string>

#include "foundation/TEPLRetainedPointer.h"
#include "foundation/TESemaphore.h"
#include "foundation/TESingleton.h"

enum class TEWorkQueueKind { Serial, Concurrent };

/// A queue of the platform's pool. Post to it with the functions of TEDispatch.h. Any thread.
class TEWorkQueue : public TEPLRetainable {
 public:
  virtual std::string label() const = 0;
  TEWorkQueueKind kind() const { return kind_; }

  /// Counted: the queue stands still while it has been suspended more often than resumed. A resume too many
  /// is remembered, and cancels out the next suspend.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  virtual bool isSuspended() const = 0;

  void async(void* context, varro_function_t function) { varro_async_f(queue_, context, function); }
  /// Runs the function while the caller waits, and returns whether it ran. Work of a serial queue that calls it on
  /// that queue would wait for ever: that is a failed check, and nothing runs.
  bool sync(void* context, varro_function_t function) {
    if (varro_sync_f(queue_, context, function)) [[likely]]
      return true;
    reportSyncFromOwnWork();
    return false;
  }

  /// A delay that is not positive means at once. A huge one, and NaN, mean never.
  void after(double seconds, void* context, varro_function_t function);

 protected:
  TEWorkQueue(varro_queue_t queue, TEWorkQueueKind kind) : queue_(queue), kind_(kind) {}

  varro_queue_t queue() const { return queue_; }

 private:
  void reportSyncFromOwnWork() const;

  const varro_queue_t queue_;
  const TEWorkQueueKind kind_;
};

/// A queue of its own, with a label.
class TEWorkQueue_Varro final : public TEWorkQueue {
 public:
  TEWorkQueue_Varro(const std::string& label, TEWorkQueueKind kind);

  std::string label() const override;
  void suspend() override;
  void resume() override;
  bool isSuspended() const override;

 private:
  ~TEWorkQueue_Varro() override;

  TESemaphoreHandle suspendLock_;
  int64_t suspendCount_ = 0;
};

/// The process-wide concurrent queue, on which the host is called back. It cannot be suspended.
class TEWorkQueue_Varro_ConcurrentThread final : public TEWorkQueue,
                                                 public TESingleton<TEWorkQueue_Varro_ConcurrentThread> {
 public:
  std::string label() const override { return "Concurrent Thread"; }
  void suspend() override {}
  void resume() override {}
  bool isSuspended() const override { return false; }

 private:
  friend TESingleton;

  TEWorkQueue_Varro_ConcurrentThread() : TEWorkQueue(varro_get_global_queue(), TEWorkQueueKind::Concurrent) {}
};

inline TEWorkQueue& TEConcurrentQueue() {
  return TEWorkQueue_Varro_ConcurrentThread::sharedInstance();
}

TERef<TEWorkQueue> CreateWorkQueue(const std::string& label, TEWorkQueueKind kind);

/// The one queue of that label and kind, which is made on first use and lives as long as the process. Null for a
/// kind that is neither serial nor concurrent.
TERef<TEWorkQueue> GetSharedWorkQueue(const std::string& label, TEWorkQueueKind kind);
