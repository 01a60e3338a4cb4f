#pragma once

#include <TevraCore/TEAdReports.h>

#include "foundation/TEDictionary.h"
#include "foundation/TEDispatchTarget.h"
#include "foundation/TESingleton.h"

/// Finds the ad of each checked-out impression, and makes the requests of impressions that are not events:
/// those are neither queued, saved nor retried. Everything runs on the ad server's queue.
class TEAdDataManager final : public TESingleton<TEAdDataManager>, public TEDispatchTarget {
 public:
  TEWorkQueue& getWorkQueue() const override;

  void registerImpression(PLStringRef identifier, const TEMutableDictionary& ad);
  void unregisterImpression(PLStringRef identifier);

  /// The very dictionary that was registered; null for an identifier that names nothing.
  TEMutableDictionary adDataForIdentifier(PLStringRef identifier) const;

 private:
  friend TESingleton;

  TEAdDataManager() = default;

  const TEMutableDictionary adsByImpression_ = TEPLDictionaryCreateMutable();
};
