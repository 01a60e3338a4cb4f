/*
 * Records each cache's need and publishes the finest one among active clients, notifying the host
 * only when that differs from the value before.
 */
#include "adserver/cache/TELocationAccuracyRegistry.h"

#include <algorithm>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TENotifications.h"

void TELocationAccuracyRegistry::setAccuracyForCache(const TEAdCacheKey& key, double metres) {
  Need& need = needs_[key];
  if (!need.client) need.client = TEAdServerClient::clientForBundleID(key.bundleID());
  need.metres = metres;

  const double finest = finestActiveNeed();
  if (TEConfiguration().requestedLocationAccuracy.exchange(finest) != finest) {
    TEPostLocalNotification(kTEAdServer_RequestedLocationAccuracyDidChangeNotification);
  }
}

double TELocationAccuracyRegistry::finestActiveNeed() const {
  // With a grid spacing of 1000 and active needs of 100 and 500 this gives 100; with no active
  // client it stays 1000.
  double finest = TEConfiguration().locationGridSpacing();
  for (const auto& [key, need] : needs_) {
    if (need.client && need.client->isActive) finest = std::min(finest, need.metres);
  }
  return finest;
}
