#pragma once

#include <functional>

#include "foundation/TEDispatch.h"

/// Posts a notification later, from the process-wide concurrent queue. `userInfo` must not change afterwards.
void TEPostLocalNotification(PLStringRef name, PLDictionaryRef userInfo = nullptr);

/// Observes one notification name for as long as it lives. As a member, declare it last: it is then made after,
/// and removed before, everything that its handler touches.
class TENotificationObserver {
 public:
  /// The handler runs on the thread that delivers the notification.
  TENotificationObserver(PLStringRef name, std::function<void(PLStringRef name)> handler);

  /// Posts a member call on the owner's queue for each notification, unless the owner is being destroyed.
  template <class Owner>
  TENotificationObserver(PLStringRef name, Owner* owner, void (Owner::*member)())
      : TENotificationObserver(name, [owner, member](PLStringRef) {
          // The job takes over the reference, so that the owner is not destroyed inside this handler.
          if (auto alive = TERetainIfAlive(owner)) {
            TEWorkQueue& queue = owner->getWorkQueue();
            TEDispatchAsyncFunction(queue, [alive = std::move(alive), member] { (alive.get()->*member)(); });
          }
        }) {}

  TENotificationObserver(const TENotificationObserver&) = delete;
  TENotificationObserver& operator=(const TENotificationObserver&) = delete;

  /// Waits for a handler that is running on another thread.
  ~TENotificationObserver();

 private:
  static void callback(void* observer, PLStringRef name, PLDictionaryRef userInfo);

  const TEString name_;
  const std::function<void(PLStringRef)> handler_;
};
