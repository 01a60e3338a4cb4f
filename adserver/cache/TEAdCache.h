#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "adserver/TEAdServer.h"
#include "adserver/cache/TEAdCacheKey.h"
#include "adserver/cache/TEAdCachePacing.h"
#include "adserver/impression/TEAdData.h"
#include "foundation/TECoalescedDispatch.h"
#include "services/storage/TEKeyValueParameterRecord.h"

/// Answers whether an ad may be given out. An empty one accepts every ad.
using TEAdFilterFunction = std::function<bool(PLDictionaryRef ad)>;

/// The ads that were chosen, in cache order, and how many were passed over for each reason.
struct TEAdCacheSelection {
  std::vector<TEAdData> ads;
  int32_t filterMismatchCount = 0;
  int32_t impressionUnavailableCount = 0;
  int32_t locationMismatchCount = 0;
  int32_t tagMismatchCount = 0;
};

/// The ads of one key, best first, from their arrival until they are used up, expire or are evicted. They and the
/// cache's pacing outlive the process in the key-value store. Everything runs on the ad server's queue.
///
/// An ad is known by the identity of its dictionary, which it shares with its checked-out impressions.
class TEAdCache final : public TEAdServerDispatchTarget {
 public:
  struct Readiness {
    explicit operator bool() const { return isReady; }

    bool isReady = false;
    double delay = 0;  ///< The seconds until it is worth asking again. Not positive when the server is unreachable.
  };

  /// Starts loading the stored state. `didLoad` runs when that has been applied, or has turned out not to exist.
  TEAdCache(TEAdCacheKey key, std::function<void()> didLoad);

  const TEAdCacheKey& key() const { return key_; }
  bool isStateLoaded() const { return isStateLoaded_; }
  std::string description() const;
  std::string shortDescription() const { return key_.shortDescription(); }

  /// The description as an argument of TELog, which builds it only when the host listens.
  auto described() const {
    return [this] { return description(); };
  }

  /// Has the state saved soon. The cache's own members do so; call it after changing one of its ads.
  void triggerSave() { saver_.trigger(); }

  /// The same without the saver's interval, unless such a write is still on its way to the disk.
  void saveWithoutDelay();

  void insertAd(const TEAdData& ad, bool moved = false);
  void resortAd(const TEAdData& ad);

  /// Drops the ads that can no longer impress before they expire, and those beyond the size limit.
  void purgeAds();

  /// Changes no ad. Without `tags` the ads' tag clauses do not count; with them, they get the cache's rules applied.
  TEAdCacheSelection selectAds(int32_t count, TETagContext* tags, const TEAdFilterFunction& filter) const;

  /// An impression of the ad has ended. Drops the ad if that was its last.
  void impressionReturned(const TEAdData& ad);

  void evictAd(const TEAdData& ad);
  void evictAdsWithIdentifiers(const TEArray& uniqueIdentifiers);
  void removeAllAds();

  /// Takes AdDataUpdate dictionaries, and answers whether any ad was updated.
  bool applyAdUpdates(const TEArray& updates);

  /// An empty list means none.
  void setTagTransformations(const TEArray& rules);

  /// Both ignore a value that is out of range.
  void setPrefetchInterval(double seconds);
  void setPrefetchThreshold(PLIndex threshold);

  /// Whether a batch request may go. Unless `honorCacheBackoff` is set only the server's backoff counts, and
  /// neither the cache's own errors nor its minimum interval. Waits for the backoff queue.
  Readiness isReadyForRequest(bool honorCacheBackoff) const;

  TEAdCachePacing& pacing() { return pacing_; }

  /// Starts or extends the cache's backoff.
  void recordNetworkError();

  // The cache's share of a batch request. The arrays are null rather than empty.
  TEMutableDictionary copyBaseRequestProperties() const;
  TEMutableDictionary copySpecification() const;
  TEArray copyCachedAdsDescription();
  TEArray copyUnfilledAdSpaces() const { return unfilledAdSpaces_; }
  void clearUnfilledAdSpaces();

 private:
  std::vector<TEAdData> adsWithIdentifier(PLStringRef uniqueIdentifier) const;
  bool removeAd(const TEAdData& ad);
  void adsDidChange();
  void discardExpiringAds();
  void discardSurplusAds();
  void updateRequestedLocationAccuracy() const;
  void reportMetric(const char* name, int32_t value) const;

  // In TEAdCacheState.cpp.
  void requestStoredState();
  void stateLoadCallback(PLTypeRef value);
  void loadState(const TEDictionary& state);
  void logLoadedPacing() const;
  void loadAds(const TEArray& ads);
  void saveState(TEKeyValueCallback didWrite = nullptr);
  PLAbsoluteTime latestExpirationTime() const;

  const TEAdCacheKey key_;
  const std::function<void()> didLoad_;
  std::vector<TEAdData> ads_;
  TEArray unfilledAdSpaces_;
  TEArray tagTransformations_;
  TEAdCachePacing pacing_;
  bool isStateLoaded_ = false;
  std::atomic<bool> isSavingWithoutDelay_ = false;  ///< Cleared on the store's callback queue.

  // The server's wishes. They are kept, but nothing prefetches.
  double prefetchInterval_ = 300.0;
  PLIndex prefetchThreshold_ = 1;

  TECoalescedDispatch saver_{this, [this](const TECoalescedDispatch::Outcome& didSave) {
                               saveState([didSave](PLStringRef, PLTypeRef, PLErrorRef error) { didSave(!error); });
                             }};
};
