/// Named notifications inside the process. Any thread. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLNOTIFICATIONCENTER_H
#define TEVRA_PLATFORM_PLNOTIFICATIONCENTER_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

typedef void (*PLNotificationCallback)(void* observer, PLStringRef name, PLDictionaryRef userInfo);

/// Calls `callback` for each later notification of that name. `observer` is handed to it, and names the
/// registration for its removal.
PL_EXPORT void PLNotificationCenterAddObserver(void* observer, PLNotificationCallback callback, PLStringRef name);

/// Once this has returned the observer is never called again: it waits for calls that are running on other
/// threads. An observer may remove itself from inside its callback, but two observers must not remove each
/// other from inside theirs.
PL_EXPORT void PLNotificationCenterRemoveObserver(void* observer, PLStringRef name);

/// Calls the observers on this thread before it returns. `userInfo` may be NULL.
PL_EXPORT void PLNotificationCenterPostNotification(PLStringRef name, PLDictionaryRef userInfo);

PL_END_DECLS

#endif
