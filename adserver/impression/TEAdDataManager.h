#pragma once

#include "adserver/TEAdServer.h"
#include "adserver/events/TEDataRequestDetails.h"
#include "adserver/impression/TEAdData.h"

class TEHTTPRequest;
class TEServerRequest;

/// Finds the ad of each checked-out impression, and makes those requests of impressions that are not events: they are
/// neither queued, saved nor retried. Everything runs on the ad server's queue.
class TEAdDataManager final : public TESingleton<TEAdDataManager>, public TEAdServerDispatchTarget {
 public:
  void registerImpression(PLStringRef identifier, const TEMutableDictionary& ad) { ads_.set(identifier, ad); }
  void unregisterImpression(PLStringRef identifier) { ads_.remove(identifier); }

  /// The very dictionary that was registered; null for an identifier that names nothing.
  TEMutableDictionary adDataForIdentifier(PLStringRef identifier) const;

  /// These URLs come from the server, so only those of http and https are fetched. The answers are ignored.
  void fetchTrackingURLs(const TEAdData& ad);
  void fetchClickPixels(const TEAdData& ad);

  /// `request` is a RewardRequest. If it is invalid, nothing is sent and the host is not called.
  void requestReward(const TEAdData& ad, const TEDictionary& request, _TEAdServer_DataRequestDetails details);

 private:
  friend TESingleton;

  TEAdDataManager() = default;

  void fetch(PLURLRef url, PLStringRef method, double timeout, const TEAdData& ad);
  void trackingRequestDidFinish(TEHTTPRequest*, PLDataRef, PLErrorRef) {}
  void rewardRequestDidFinish(TEServerRequest* request, _TEAdServer_DataRequestDetails details);

  const TEMutableDictionary ads_ = TEPLDictionaryCreateMutable();
};
