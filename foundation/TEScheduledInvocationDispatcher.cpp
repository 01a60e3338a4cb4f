#include "foundation/TEScheduledInvocationDispatcher.h"

#include <cmath>

#include "foundation/TEDispatch.h"

/// The queued jobs' way back to an owner whose last reference may go at any moment, on any thread.
struct TEScheduledInvocationDispatcher::OwnerLink {
  TERef<TEDispatchTarget> retainOwner() const {
    const TESemaphoreGuard guard(lock);
    return TERetainIfAlive(owner);
  }

  TEDispatchTarget* owner = nullptr;
  TESemaphoreHandle lock;
};

TEScheduledInvocationDispatcher::TEScheduledInvocationDispatcher(TEDispatchTarget* owner,
                                                                 std::function<void()> invocation)
    : link_(std::make_shared<OwnerLink>()), invocation_(std::move(invocation)) {
  link_->owner = owner;
}

void TEScheduledInvocationDispatcher::scheduleAt(PLAbsoluteTime time) {
  if (!link_->owner || std::isnan(time) || (isPending_ && time >= fireTime_)) return;
  isPending_ = true;
  fireTime_ = time;
  delay_ = time - PLAbsoluteTimeGetCurrent();
  arm(delay_);
  if (logName_) TELog(logCategory_, "Scheduled %@ for %0.1lfs from now.", logName_, delay_);
}

void TEScheduledInvocationDispatcher::cancel() {
  if (std::exchange(isPending_, false) && logName_) {
    TELog(logCategory_, "Canceling scheduled %@ (would have fired in %0.1lfs).", logName_, delay_);
  }
}

void TEScheduledInvocationDispatcher::detachOwner() {
  const TESemaphoreGuard guard(link_->lock);
  link_->owner = nullptr;
}

void TEScheduledInvocationDispatcher::setLogCategoryAndName(TELogCategory category, const char* name) {
  logCategory_ = category;
  logName_ = name;
}

void TEScheduledInvocationDispatcher::arm(double delay) {
  auto job = [this, link = link_, arming = ++arming_] {
    // While the owner lives, so does this member of it.
    if (const auto owner = link->retainOwner()) fire(arming);
  };
  TEDispatchAfterFunction(link_->owner->getWorkQueue(), std::move(job), delay);
}

void TEScheduledInvocationDispatcher::fire(uint64_t arming) {
  if (!isPending_ || arming != arming_) return;
  isPending_ = false;
  if (logName_) TELog(logCategory_, "Invoking scheduled %@.", logName_);
  invocation_();
}
