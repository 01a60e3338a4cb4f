#include "foundation/TENotifications.h"

#include "foundation/TEDictionary.h"

void TEPostLocalNotification(PLStringRef name, PLDictionaryRef userInfo) {
  TEDispatchAsyncFunction(TEConcurrentQueue(), [name = TEString(name), userInfo = TEDictionary(userInfo)] {
    PLNotificationCenterPostNotification(name, userInfo);
  });
}

TENotificationObserver::TENotificationObserver(PLStringRef name, std::function<void(PLStringRef)> handler)
    : name_(name), handler_(std::move(handler)) {
  PLNotificationCenterAddObserver(this, callback, name_);
}

TENotificationObserver::~TENotificationObserver() {
  PLNotificationCenterRemoveObserver(this, name_);
}

void TENotificationObserver::callback(void* observer, PLStringRef name, PLDictionaryRef /*userInfo*/) {
  static_cast<TENotificationObserver*>(observer)->handler_(name);
}
