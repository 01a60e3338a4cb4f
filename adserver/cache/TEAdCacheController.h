#pragma once

#include <deque>
#include <functional>
#include <set>
#include <vector>

#include "adserver/cache/TEAdCache.h"
#include "adserver/cache/TEAdRequestRecord.h"
#include "foundation/TENotifications.h"
#include "foundation/TEScheduledInvocationDispatcher.h"

class TEServerRequest;

/// What a radio slot got from the caches.
struct TESlotCheckout {
  std::vector<TEDictionary> ads;  ///< Client copies, best first. Each holds the one reference of its impression.
  TEArray tags;                   ///< The tag set of the slot's context, as it was before the selection.
  int32_t requestedCount = 0;
  int32_t tagMismatchCount = 0;
  int32_t locationMismatchCount = 0;
};

/// Serves the ad requests of one key from its cache and, when that has nothing for them, runs the cycle that fills
/// it: construction of a batch request by the host, the exchange, and validation of the new ads by the host.
///
/// Controllers are never destroyed. Everything runs on the ad server's queue, the static members and the functions
/// that are handed in included. Only a request's completion does not.
class TEAdCacheController final : public TEAdServerDispatchTarget {
 public:
  /// Gets an AdBatchRequest dictionary and the host's headers, or two nulls.
  using ConstructionDone = std::function<void(PLDictionaryRef batchRequest, PLDictionaryRef headers)>;

  /// Makes the controller and its cache on first use.
  static TEAdCacheController& controllerForKey(const TEAdCacheKey& key);
  static void forEachController(const std::function<void(TEAdCacheController&)>& function);

  TEAdCache& cache() const { return *cache_; }

  /// Returns the request's number. The request is answered exactly once.
  int32_t enqueueAdRequest(TEArray tags, _TEAdRequestRecord::Completion completion, TEAdFilterFunction filter);
  static void cancelRequestEverywhere(int32_t requestNumber);

  /// Serves the waiting requests that it can, and starts or schedules a batch request for the others.
  void processPendingRequests();

  /// Forgets the cache's errors and the time of its last response, and goes on with the waiting requests.
  void resetBackoff();

  /// Gives back one reference of a checked-out impression. An unknown identifier is ignored.
  static void returnImpression(PLStringRef adIdentifier);

  /// Has the host complete a batch request, without sending it, as soon as the cache has loaded. `done` runs once:
  /// when the host has answered, or when it cannot be asked, which may be before this returns.
  void constructBatchRequest(ConstructionDone done);

  // The host's answers. The containers are the library's own copies, and any of them may be null.
  static void completeBatchRequestConstruction(int32_t token, const TEDictionary& headers,
                                               const TEMutableDictionary& properties,
                                               const TEArray& requesterIdentifiers);
  static void acceptAdForValidationToken(int32_t token, const TEMutableDictionary& ad);
  static void rejectAdForValidationToken(int32_t token, const TEMutableDictionary& ad,
                                         TEServerErrorRequest_ClientErrorCode errorCode, PLTypeRef details,
                                         const TEArray& failingURLs);

  /// Applies one batch response of a slot response to the cache that its specification names, and leaves the
  /// response unchanged. `done` runs once: when its ads have been validated, or before this returns.
  static void handleSlotBatchResponse(PLStringRef bundleID, PLURLRef serverURL, const TEDictionary& response,
                                      std::function<void()> done);

  /// Checks out the best `count` ads that the caches of these types hold for `tags`, each ad at most once.
  /// A negative count is 0.
  static TESlotCheckout checkOutAdsForSlot(PLStringRef bundleID, PLURLRef serverURL, PLStringRef section,
                                           TETagContext& tags, int32_t count,
                                           const std::vector<TECreativeType>& creativeTypes);

 private:
  /// Whether the waiting time of failed requests is reported with the next batch request.
  enum class WaitingTime { Counted, Ignored };

  explicit TEAdCacheController(const TEAdCacheKey& key);
  ~TEAdCacheController() override;

  const TEAdCacheKey& key() const { return cache_->key(); }

  void cacheDidLoad();
  void logEnqueuedRequest() const;
  void postProcessPendingRequests();
  void cancelRequest(int32_t requestNumber);
  bool canHandOutAds() const;
  void distributeAds();
  void failUnservedRequests();
  void failWaitingRequests(const TEError& error, WaitingTime waitingTime);
  TEDictionary nextAdForRequest(const _TEAdRequestRecord& request);
  TEDictionary checkOutImpression(const TEAdData& ad);

  // In TEAdCacheControllerRequest.cpp.
  TEMutableDictionary makeRequestProperties(PLStringRef storefront) const;
  TEDictionary makeBatchRequest(const TEMutableDictionary& properties, const TEArray& requesterIdentifiers) const;
  TEArray copyRequestTags() const;
  void sendBatchRequest(PLDictionaryRef batchRequest, PLDictionaryRef headers);
  TERef<TEServerRequest> makeServerRequest(PLDictionaryRef batchRequest, PLDictionaryRef headers);
  void batchRequestDidFinish(TEServerRequest* request);
  void endBatchRequest();

  // In TEAdCacheControllerResponse.cpp.
  TEError handleBatchResponse(const TEDictionary& response);
  void applySettings(const TEDictionary& response);
  void applyEvictions(const TEDictionary& response);
  void validateAds(const TEDictionary& response);
  void validateAd(const TEMutableDictionary& ad, const TEMutableDictionary& sharedData);
  bool prevalidateAd(const TEAdData& ad) const;
  void acceptValidatedAd(int32_t token, const TEMutableDictionary& dictionary);
  void rejectValidatedAd(int32_t token, const TEAdData& ad, TEServerErrorRequest_ClientErrorCode errorCode,
                         PLTypeRef details, const TEArray& failingURLs);
  void dropUnusableAd(int32_t token);
  void validationFinished(int32_t token);
  void stamp(const TEAdData& ad) const;

  // In TEAdCacheControllerSlots.cpp.
  void applySlotBatchResponse(const TEDictionary& response, std::function<void()> done);

  const TERef<TEAdCache> cache_;
  std::deque<TERef<_TEAdRequestRecord>> waitingRequests_;
  std::vector<ConstructionDone> constructionsAwaitingLoad_;

  /// From the start of the construction until the response.
  bool batchRequestInProgress_ = false;
  TERef<TEServerRequest> inFlightRequest_;

  /// While there are any, no ad is handed out and no batch request starts.
  std::set<int32_t> outstandingValidations_;
  std::vector<std::function<void()>> afterValidationActions_;

  TEScheduledInvocationDispatcher retryTimer_{this, &TEAdCacheController::processPendingRequests};
  TENotificationObserver reachabilityObserver_;
};
