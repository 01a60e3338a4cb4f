#pragma once

#include <map>

#include "adserver/TEAdServerClient.h"
#include "adserver/cache/TEAdCacheKey.h"
#include "foundation/TESingleton.h"

/// Knows how accurate a location each cache needs for its geofences, and asks the host for the finest that the
/// caches of active clients need. Only the ad server's queue touches it.
class TELocationAccuracyRegistry final : public TESingleton<TELocationAccuracyRegistry> {
 public:
  /// Notifies the host if that changes the requested accuracy.
  void setAccuracyForCache(const TEAdCacheKey& key, double metres);

 private:
  friend TESingleton;

  struct Need {
    const TEAdServerClient* client = nullptr;
    double metres = 0;
  };

  TELocationAccuracyRegistry() = default;

  double finestActiveNeed() const;

  std::map<TEAdCacheKey, Need> needs_;
};
