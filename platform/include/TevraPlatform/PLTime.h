/// Absolute time, dates and the local time zone. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLTIME_H
#define TEVRA_PLATFORM_PLTIME_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

/// Seconds since 2001-01-01 00:00:00 UTC.
typedef double PLAbsoluteTime;

/// Add this to an absolute time to get Unix time.
#define kPLAbsoluteTimeIntervalSince1970 978307200.0

PL_EXPORT PLAbsoluteTime PLAbsoluteTimeGetCurrent(void);

/// How far the local time zone is ahead of UTC at that time, daylight saving included.
PL_EXPORT int32_t PLTimeZoneGetSecondsFromUTC(PLAbsoluteTime time);

PL_EXPORT PLTypeID PLDateGetTypeID(void);
PL_EXPORT PLDateRef PLDateCreate(PLAbsoluteTime time);
PL_EXPORT PLAbsoluteTime PLDateGetAbsoluteTime(PLDateRef date);

/// The date in the local time zone, as "2015-12-18 10:30:00.000000 -0800". A date outside the years 1 to
/// 9999 is shown as the nearest inside them, and NaN as the absolute time 0.
PL_EXPORT PLStringRef PLDateFormatterCreateStringWithDate(PLDateRef date);

PL_END_DECLS

#endif
