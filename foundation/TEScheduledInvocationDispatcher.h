#pragma once

#include <functional>
#include <memory>

#include "foundation/TEDispatchTarget.h"
#include "foundation/TELog.h"

/// A one-shot timer that runs a member of its owner on the owner's queue, where it must also be used.
///
/// Keep it as a member of the owner. It does not keep the owner alive, and a run never outlives it.
class TEScheduledInvocationDispatcher {
 public:
  template <class Owner>
  TEScheduledInvocationDispatcher(Owner* owner, void (Owner::*member)())
      : TEScheduledInvocationDispatcher(owner, std::function<void()>([owner, member] { (owner->*member)(); })) {}
  TEScheduledInvocationDispatcher(const TEScheduledInvocationDispatcher&) = delete;
  TEScheduledInvocationDispatcher& operator=(const TEScheduledInvocationDispatcher&) = delete;
  ~TEScheduledInvocationDispatcher() { detachOwner(); }

  /// Asks for a run. A pending run may be brought forward, but is never postponed.
  void scheduleAt(PLAbsoluteTime time);
  void cancel();

  /// From now on nothing is scheduled or run.
  void detachOwner();

  /// Makes the timer log what it does. `name` is a literal.
  void setLogCategoryAndName(TELogCategory category, const char* name);

 private:
  struct OwnerLink;

  TEScheduledInvocationDispatcher(TEDispatchTarget* owner, std::function<void()> invocation);

  void arm(double delay);
  void fire(uint64_t arming);

  const std::shared_ptr<OwnerLink> link_;
  const std::function<void()> invocation_;
  bool isPending_ = false;
  uint64_t arming_ = 0;  ///< Tells the current job from those of earlier armings, which cannot be taken back.
  PLAbsoluteTime fireTime_ = 0;
  double delay_ = 0;
  TELogCategory logCategory_ = TELogCategory::Internal;
  const char* logName_ = nullptr;
};
