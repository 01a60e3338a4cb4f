/*
 * Notes the time of the latest traffic in the shared configuration, and starts the work saved up
 * when traffic follows a quiet spell.
 */
#include "services/network/TEOptimalTransmissionWindow.h"

#include "foundation/TECoreConfiguration.h"
#include "foundation/TENotifications.h"
#include "services/upcalls.h"

namespace {

constexpr double kWindowLength = 2.0;

}  // namespace

void TEMarkNetworkActivity() {
  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  // The time is stored even when this returns early, so steady traffic extends the window: after a
  // long silence, activity at 0, 1.5 and 3 seconds opens it once, at 0.
  if (now - TEConfiguration().lastNetworkActivity.exchange(now) < kWindowLength) return;

  TELog(TELogCategory::ServerRequest, "Optimal transmission window opened.");
  upcalls::refreshTokensForCurrentAccount();
  upcalls::flushEvents();
  TEPostLocalNotification(kTEAdServerBackoffRecord_OptimalTransmissionWindowDidOpen);
}

bool TEIsInOptimalTransmissionWindow() {
  return PLAbsoluteTimeGetCurrent() - TEConfiguration().lastNetworkActivity.get() < kWindowLength;
}
