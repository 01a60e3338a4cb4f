#pragma once

#include <atomic>
#include <functional>

#include "foundation/TEDispatchTarget.h"

/// Folds requests to run a function, typically a save, into at most one run every five seconds.
///
/// The first trigger after a quiet spell runs it at once, and a run follows every trigger. Keep it as a member
/// of `target`: the function runs on that target's queue, and a trigger keeps the target alive until then.
class TECoalescedDispatch {
 public:
  TECoalescedDispatch(TEDispatchTarget* target, std::function<void()> function);

  /// Any thread.
  void trigger();

 private:
  static constexpr double kInterval = 5.0;

  // These run on queue_, which all coalesced dispatches share.
  void check();
  void runDeferred();
  void run();

  TEDispatchTarget* const target_;
  const std::function<void()> function_;
  const TERef<TEWorkQueue> queue_;
  std::atomic<bool> isPending_ = false;
  PLAbsoluteTime lastRun_ = 0;
};
