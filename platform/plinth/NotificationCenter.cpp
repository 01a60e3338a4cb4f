/*
 * Delivers notifications to registered observers, synchronously and on the thread that posts. A
 * post copies the matching registrations under the lock, then lists each call as running while its
 * callback runs unlocked. Removal marks the registrations, drops them and waits for running calls
 * to end, so that on return the observer can be destroyed, except that a callback may remove its
 * own observer without waiting for itself.
 */
#include <TevraPlatform/PLNotificationCenter.h>
#include <TevraPlatform/PLString.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/plinth/Object.h"

namespace {

/// Observers are called without the lock, so that they may post, add and remove.
class NotificationCenter {
 public:
  static NotificationCenter& shared() {
    // Never deleted, so that threads still running and destructors of static objects can use it
    // during exit.
    static auto* const center = new NotificationCenter;
    return *center;
  }

  void add(void* observer, PLNotificationCallback callback, pl::Ref<PLStringRef> name) {
    const std::lock_guard lock(mutex_);
    registrations_.push_back(std::make_shared<Registration>(Registration{observer, callback, std::move(name)}));
  }

  void remove(void* observer, PLStringRef name) {
    const auto isNamed = [&](const Registration& registration) {
      return registration.observer == observer && PLEqual(registration.name.get(), name);
    };

    std::unique_lock lock(mutex_);
    // The mark reaches posts that have already copied the registration, which erasing it from the
    // list would not.
    for (const auto& registration : registrations_) registration->isRemoved |= isNamed(*registration);
    std::erase_if(registrations_, [](const auto& registration) { return registration->isRemoved; });

    bool isInsideCallback = false;
    for (Call& call : calls_) {
      // A call on this very thread cannot end before this method returns, so waiting for it would
      // hang.
      if (call.thread == std::this_thread::get_id() && isNamed(*call.registration)) {
        call.isRemovingItself = isInsideCallback = true;
      }
    }
    // Calls that remove their own observer wait for no call that does the same, or none could ever end.
    const auto mustEnd = [&](const Call& call) {
      // The mark is tested too, so that calls to the same observer, added again during the wait,
      // do not prolong it.
      return call.registration->isRemoved && isNamed(*call.registration) &&
             !(isInsideCallback && call.isRemovingItself);
    };
    // Waiting releases the lock, which the ending calls need in order to take themselves off the
    // list.
    callEnded_.wait(lock, [&] { return std::ranges::none_of(calls_, mustEnd); });
  }

  void post(PLStringRef name, PLDictionaryRef userInfo) {
    // Works on a copy, so an observer added by a callback first hears of the next notification.
    // The copy also keeps each registration alive while a call points to it.
    for (const auto& registration : registrationsFor(name)) {
      if (const CallScope scope(*this, *registration); scope.mayCall()) {
        registration->callback(registration->observer, name, userInfo);
      }
    }
  }

 private:
  struct Registration {
    void* observer;
    PLNotificationCallback callback;
    pl::Ref<PLStringRef> name;
    bool isRemoved = false;
  };

  struct Call {
    const Registration* registration;
    std::thread::id thread = std::this_thread::get_id();
    bool isRemovingItself = false;
  };

  /// Lists a call as running for as long as it lives, unless the observer has been removed meanwhile.
  class CallScope {
   public:
    CallScope(NotificationCenter& center, const Registration& registration) : center_(center) {
      const std::lock_guard lock(center_.mutex_);
      // Checked and listed under one lock: a removal either comes first and prevents the call, or
      // finds it in the list and waits.
      mayCall_ = !registration.isRemoved;
      if (mayCall_) call_ = center_.calls_.insert(center_.calls_.end(), {&registration});
    }

    ~CallScope() {
      if (!mayCall_) return;
      const std::lock_guard lock(center_.mutex_);
      center_.calls_.erase(call_);
      center_.callEnded_.notify_all();
    }

    bool mayCall() const { return mayCall_; }

   private:
    NotificationCenter& center_;
    bool mayCall_;
    std::list<Call>::iterator call_;
  };

  std::vector<std::shared_ptr<Registration>> registrationsFor(PLStringRef name) {
    std::vector<std::shared_ptr<Registration>> found;
    const std::lock_guard lock(mutex_);
    std::ranges::copy_if(registrations_, std::back_inserter(found),
                         [&](const auto& registration) { return PLEqual(registration->name.get(), name); });
    return found;
  }

  std::mutex mutex_;
  std::condition_variable callEnded_;
  std::vector<std::shared_ptr<Registration>> registrations_;
  // A list, because each scope keeps an iterator to its call while others come and go.
  std::list<Call> calls_;
};

}  // namespace

void PLNotificationCenterAddObserver(void* observer, PLNotificationCallback callback, PLStringRef name) {
  // The copy keeps the registration independent of later changes to a mutable name.
  auto nameCopy = pl::adopt(PLStringCreateCopy(name));
  if (!callback || !nameCopy) return;
  pl::unlessOutOfMemory([&] { NotificationCenter::shared().add(observer, callback, std::move(nameCopy)); });
}

void PLNotificationCenterRemoveObserver(void* observer, PLStringRef name) {
  pl::unlessOutOfMemory([&] { NotificationCenter::shared().remove(observer, name); });
}

void PLNotificationCenterPostNotification(PLStringRef name, PLDictionaryRef userInfo) {
  pl::unlessOutOfMemory([&] { NotificationCenter::shared().post(name, userInfo); });
}
