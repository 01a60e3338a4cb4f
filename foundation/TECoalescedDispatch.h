#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/TEDispatchTarget.h"

/// Folds requests to run a function, typically a save, into at most one run every five seconds.
///
/// The first trigger after a quiet spell runs it at once, and a run follows every trigger. Keep it as a member
/// of `target`: the function runs on that target's queue, and a trigger keeps the target alive until then.
///
/// A save that can fail says so through the outcome that it is handed. After a failed run the function runs again by
/// itself, first five seconds later and then after pauses that double up to a minute, and triggers in between are
/// folded into that run: a full disk is neither written to in a tight loop nor left with an old state once it has room
/// again. A run that succeeds brings back the usual five seconds.
class TECoalescedDispatch {
 public:
  /// Call it once, from any thread, when the run's write is over. A run that never calls it is not tried again.
  using Outcome = std::function<void(bool succeeded)>;

  TECoalescedDispatch(TEDispatchTarget* target, std::function<void()> function);
  TECoalescedDispatch(TEDispatchTarget* target, std::function<void(Outcome didSave)> function);

  /// Any thread.
  void trigger();

 private:
  static constexpr double kInterval = 5.0;
  static constexpr double kLongestPause = 60.0;

  // These run on queue_, which all coalesced dispatches share.
  void check();
  void runDeferred();
  void run();
  void didRun(uint64_t run, bool succeeded);
  double interval() const;

  TEDispatchTarget* const target_;
  const std::function<void(Outcome)> function_;
  const TERef<TEWorkQueue> queue_;
  std::atomic<bool> isPending_ = false;
  PLAbsoluteTime lastRun_ = 0;
  uint64_t runCount_ = 0;
  uint64_t lastSettledRun_ = 0;  ///< The latest run whose outcome has been told.
  int failures_ = 0;             ///< Of the runs until the last one, in a row.
};
