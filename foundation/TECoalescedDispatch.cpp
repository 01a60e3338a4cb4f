#include "foundation/TECoalescedDispatch.h"

#include <algorithm>
#include <cmath>

#include "foundation/TEDispatch.h"

TECoalescedDispatch::TECoalescedDispatch(TEDispatchTarget* target, std::function<void()> function)
    : TECoalescedDispatch(target, [function = std::move(function)](const Outcome&) { function(); }) {}

TECoalescedDispatch::TECoalescedDispatch(TEDispatchTarget* target, std::function<void(Outcome didSave)> function)
    : target_(target),
      function_(std::move(function)),
      queue_(GetSharedWorkQueue("tevrakit.coalesceddispatch", TEWorkQueueKind::Serial)) {}

void TECoalescedDispatch::trigger() {
  if (isPending_) return;
  TEDispatchAsyncFunction(*queue_, [this, target = TERef<TEDispatchTarget>(target_)] { check(); });
}

void TECoalescedDispatch::check() {
  if (isPending_) return;
  // Bounded, or setting the date back would put off saving for just as long.
  const double remaining = std::min(interval() - (PLAbsoluteTimeGetCurrent() - lastRun_), interval());
  if (remaining <= 0) return run();

  isPending_ = true;
  TEDispatchAfterFunction(
      *queue_, [this, target = TERef<TEDispatchTarget>(target_)] { runDeferred(); }, remaining);
}

void TECoalescedDispatch::runDeferred() {
  isPending_ = false;
  run();
}

void TECoalescedDispatch::run() {
  lastRun_ = PLAbsoluteTimeGetCurrent();
  const uint64_t number = ++runCount_;
  // It keeps the target alive until the write is over, however long that takes.
  Outcome didSave = [this, target = TERef<TEDispatchTarget>(target_), number](bool succeeded) {
    TEDispatchAsyncFunction(*queue_, [this, target, number, succeeded] { didRun(number, succeeded); });
  };
  TEDispatchAsyncFunction(target_->getWorkQueue(), [this, didSave = std::move(didSave)] { function_(didSave); });
}

void TECoalescedDispatch::didRun(uint64_t run, bool succeeded) {
  // Writes may be told of out of order. Only the latest state counts.
  if (run < lastSettledRun_) return;
  lastSettledRun_ = run;
  if (succeeded) {
    failures_ = 0;
    return;
  }
  // A later run is on its way, with a newer state, and its outcome decides.
  if (run != runCount_) return;
  ++failures_;
  check();
}

double TECoalescedDispatch::interval() const {
  if (failures_ == 0) return kInterval;
  return std::min(kInterval * std::exp2(failures_ - 1), kLongestPause);
}
