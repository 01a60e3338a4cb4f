#include "foundation/TECoalescedDispatch.h"

#include <algorithm>

#include "foundation/TEDispatch.h"

TECoalescedDispatch::TECoalescedDispatch(TEDispatchTarget* target, std::function<void()> function)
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
  const double remaining = std::min(kInterval - (PLAbsoluteTimeGetCurrent() - lastRun_), kInterval);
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
  TEDispatchAsyncFunction(target_->getWorkQueue(), [this, target = TERef<TEDispatchTarget>(target_)] { function_(); });
}
