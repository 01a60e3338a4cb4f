#pragma once

#include <TevraPlatform/PLTime.h>

/// The device's time zone at present, as requests carry it: it may have a fraction, and is negative in the west.
inline double TEHoursAheadOfUTC() {
  constexpr double kSecondsPerHour = 3600.0;
  return PLTimeZoneGetSecondsFromUTC(PLAbsoluteTimeGetCurrent()) / kSecondsPerHour;
}
