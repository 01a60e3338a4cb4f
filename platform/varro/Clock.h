#pragma once

#include <TevraPlatform/PLTime.h>
#include <TevraPlatform/varro.h>

namespace pl {

/// The one source of time, behind varro_time, the timers and PLAbsoluteTimeGetCurrent.
class Clock {
 public:
  /// Nanoseconds on the clock that timers follow. Never negative.
  static varro_time_t now();
  static PLAbsoluteTime absoluteTime();

  /// For tests: from now on time stands at these readings. Timers fire only when Timers::postDue is called.
  static void freezeAt(varro_time_t now, PLAbsoluteTime absoluteTime);
  static bool isFrozen();
};

}  // namespace pl
