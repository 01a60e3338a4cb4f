/*
 * Keeps one key's ads in an ordered list and selects the first ones that pass the filter,
 * impression, location and tag checks. insertAd() finds an ad's place only once, so an ad whose
 * ranking may have changed has to go through resortAd(). Insertions and evictions end in
 * adsDidChange(), which recomputes the location accuracy and triggers a save. The cache's pacing
 * and the server's backoff together decide whether a batch request may go, and the copy methods
 * supply the cache's part of that request.
 */
#include "adserver/cache/TEAdCache.h"

#include <algorithm>

#include "adserver/cache/TELocationAccuracyRegistry.h"
#include "adserver/events/TECoreAnalytics.h"
#include "adserver/targeting/TETagContext.h"
#include "foundation/TECoreConfiguration.h"
#include "foundation/TEDescriptions.h"
#include "foundation/TEPropertyList.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEBackoffRecordManager.h"

namespace {

constexpr size_t kMaximumAdCount = 50;

/// In seconds. It stands in for the server's minimum interval in a cache that has a section.
constexpr double kSectionRequestInterval = 1.0;
constexpr double kMaximumPrefetchInterval = 600.0;
constexpr PLIndex kPrefetchThresholdLimit = 5;

// Clamps before narrowing, since a bare cast could turn a large count into a negative one: -1
// becomes 0, and anything above INT32_MAX becomes INT32_MAX.
int32_t nonNegativeCount(PLIndex count) {
  return static_cast<int32_t>(std::clamp<PLIndex>(count, 0, INT32_MAX));
}

}  // namespace

TEAdCache::TEAdCache(TEAdCacheKey key, std::function<void()> didLoad)
    : key_(std::move(key)), didLoad_(std::move(didLoad)) {
  requestStoredState();
}

std::string TEAdCache::description() const {
  PLIndex impressions = 0;
  for (const TEAdData& ad : ads_) impressions += ad.remainingImpressionCount();
  return key_.description(", " + std::to_string(impressions) + " impressions");
}

void TEAdCache::insertAd(const TEAdData& ad, bool moved) {
  // The ad goes in front of the first one that it compares ahead of, or to the end if there is
  // none. This relies on the list being in order already.
  const auto place = std::ranges::find_if(ads_, [&](const TEAdData& other) { return ad.compare(other); });
  // This and the index are taken before the insertion, which invalidates `place`.
  const bool isLast = place == ads_.end();
  const PLIndex index = place - ads_.begin();
  ads_.insert(place, ad);

  const char* const verb = moved ? "Moved to" : "Inserted at";
  if (isLast) {
    TELog(TELogCategory::AdCache, "%s: %s: %s the end of the queue; queue size is now %ld", described(), ad.described(),
          verb, ads_.size());
  } else {
    TELog(TELogCategory::AdCache, "%s: %s: %s index %ld; queue size is now %ld", described(), ad.described(), verb,
          index, ads_.size());
  }
  adsDidChange();
}

// Takes the ad out and inserts it afresh, which also triggers a save. `ad` must not be a reference
// into ads_, because the removal would destroy or shift that element before insertAd() reads it;
// callers pass copies, which share the ad's dictionary. An ad that is not in the cache is not
// added.
void TEAdCache::resortAd(const TEAdData& ad) {
  if (!TEAssert(removeAd(ad), "%s: Unable to re-sort queue for %s; ad does not appear to belong to this cache.",
                described(), ad.described())) {
    return;
  }
  insertAd(ad, true);
}

// Leaves the save and the location accuracy to the caller, so that several removals can share one
// update. False means that the ad was not here.
bool TEAdCache::removeAd(const TEAdData& ad) {
  const auto found =
      std::ranges::find(ads_, ad.dictionary().get(), [](const TEAdData& cached) { return cached.dictionary().get(); });
  if (found == ads_.end()) return false;
  ads_.erase(found);
  return true;
}

void TEAdCache::adsDidChange() {
  updateRequestedLocationAccuracy();
  triggerSave();
}

void TEAdCache::purgeAds() {
  // Expiring ads go first so that they do not push usable ones over the limit: of 52 ads with 3
  // expiring, 49 remain and no surplus is dropped.
  discardExpiringAds();
  discardSurplusAds();
  updateRequestedLocationAccuracy();
}

void TEAdCache::discardExpiringAds() {
  for (auto ad = ads_.begin(); ad != ads_.end();) {
    if (ad->canImpressBeforeExpiration()) {
      ++ad;
      continue;
    }
    // An ad can have time left and still be useless, when that time is too short for an
    // impression; the message tells the two cases apart.
    TELog(TELogCategory::AdCache,
          ad->timeUntilExpiration() > 0 ? "%s: Discarding ad (cannot impress before expiration): %s"
                                        : "%s: Discarding expired ad: %s",
          described(), ad->described());
    reportMetric("ad-cache.unused-impression-expired", nonNegativeCount(ad->remainingImpressionCount()));
    // erase() returns the next ad, so only the branch that keeps an ad advances the iterator.
    ad = ads_.erase(ad);
    triggerSave();
  }
}

void TEAdCache::discardSurplusAds() {
  if (ads_.size() <= kMaximumAdCount) return;
  TELog(TELogCategory::Internal,
        "Cache has too many entries (%ld, maximum is %ld); entries at the end of the queue will be dropped.",
        ads_.size(), kMaximumAdCount);
  // The list is best first, so the ads dropped from the back are the lowest ranked. With 53 ads
  // the metric is reported three times, with a value of 1 each.
  for (; ads_.size() > kMaximumAdCount; ads_.pop_back()) reportMetric("ad-cache.discard-cache-limit", 1);
}

TEAdCacheSelection TEAdCache::selectAds(int32_t count, TETagContext* tags, const TEAdFilterFunction& filter) const {
  // Has to precede the loop, because matchesTagContext() is to see the tags after the rules.
  if (tags) tags->applyTagRules(tagTransformations_);

  TEAdCacheSelection selection;
  for (const TEAdData& ad : ads_) {
    // The ads behind the last one chosen are not examined, so the mismatch counts cover only the
    // part of the list that was searched. A count of zero or less selects nothing.
    if (std::ssize(selection.ads) >= count) break;
    // An ad is counted under the first check that it fails. One that fails both the location and
    // the tag check adds to locationMismatchCount alone.
    if (filter && !filter(ad.dictionary())) {
      ++selection.filterMismatchCount;
    } else if (ad.remainingImpressionCount() < 1 || !ad.canImpressBeforeExpiration()) {
      // An ad whose impressions are all checked out stays in the list until they come back, and is
      // passed over here.
      ++selection.impressionUnavailableCount;
    } else if (!ad.matchesCurrentLocation() && !ad.matchesPredictedLocation()) {
      ++selection.locationMismatchCount;
    } else if (tags && !ad.matchesTagContext(*tags)) {
      ++selection.tagMismatchCount;
    } else {
      selection.ads.push_back(ad);
    }
  }

  TELog(
      TELogCategory::AdCache,
      "%s (Tags: %s) Found %ld / %ld requested ads. Skipped: %ld filter mismatch, %ld impression unavailable, "
      "%ld location mismatch, %ld tag mismatch.",
      described(), [tags] { return tags ? TEPLSetDescription(tags->tagSet()) : ""; }, selection.ads.size(), count,
      selection.filterMismatchCount, selection.impressionUnavailableCount, selection.locationMismatchCount,
      selection.tagMismatchCount);
  return selection;
}

void TEAdCache::impressionReturned(const TEAdData& ad) {
  // With none remaining but one still checked out, the ad stays, since that impression has yet to
  // be returned.
  const bool isUsedUp = ad.remainingImpressionCount() <= 0 && !ad.hasCheckedOutImpressions();
  // The ad may have been evicted while its impression was out; then there is nothing to remove and
  // the accuracy stands.
  if (isUsedUp && removeAd(ad)) updateRequestedLocationAccuracy();
  triggerSave();
}

void TEAdCache::evictAd(const TEAdData& ad) {
  TELog(TELogCategory::AdCache, "%s: Evicting ad: %s", described(), ad.described());
  removeAd(ad);
  adsDidChange();
}

void TEAdCache::evictAdsWithIdentifiers(const TEArray& uniqueIdentifiers) {
  TELog(TELogCategory::AdCache, "%s: Ad server requested eviction of the following ads: %s", described(),
        [&] { return TEPLArrayDescription(uniqueIdentifiers); });
  for (const TEString& identifier : uniqueIdentifiers.all<TEString>()) {
    // The loop runs over a separate vector, so removing from ads_ does not disturb it. Every ad
    // with the identifier goes, not just the first.
    for (const TEAdData& ad : adsWithIdentifier(identifier)) {
      TELog(TELogCategory::AdCache, "%s: Evicting ad with identifier '%@' by request", described(), identifier);
      removeAd(ad);
    }
  }
  adsDidChange();
}

void TEAdCache::removeAllAds() {
  ads_.clear();
  adsDidChange();
}

bool TEAdCache::applyAdUpdates(const TEArray& updates) {
  bool didUpdate = false;
  for (const TEDictionary& update : updates.all<TEDictionary>()) {
    for (const TEAdData& ad : adsWithIdentifier(update.string(keys::uniqueIdentifier))) {
      // Has to be built before the update changes the ad, unlike the other arguments, which TELog
      // builds later. The check avoids the cost when nobody listens.
      const std::string before = TEIsLogging() ? ad.shortDescription() : "";
      ad.applyUpdate(update);
      TELog(
          TELogCategory::AdCache, "%s: Applying %@: '%s' => '%s'", [this] { return shortDescription(); },
          [&] { return TEAdopt(TEAdDataUpdateCopyDescription(update, true)); }, before, ad.described());
      // The update may have changed what the order depends on. The ad here is a copy from
      // adsWithIdentifier(), as resortAd() requires.
      resortAd(ad);
      didUpdate = true;
    }
  }
  return didUpdate;
}

std::vector<TEAdData> TEAdCache::adsWithIdentifier(PLStringRef uniqueIdentifier) const {
  std::vector<TEAdData> found;
  for (const TEAdData& ad : ads_) {
    // A null identifier matches nothing, so an update without one changes no ad.
    if (uniqueIdentifier && PLEqual(ad.uniqueIdentifier(), uniqueIdentifier)) found.push_back(ad);
  }
  return found;
}

void TEAdCache::setTagTransformations(const TEArray& rules) {
  tagTransformations_ = rules.empty() ? nullptr : TEDeepCopy(rules);
  triggerSave();
}

void TEAdCache::setPrefetchInterval(double seconds) {
  // Both ends are allowed, 0 and 600. A NaN fails both comparisons and is ignored.
  if (seconds >= 0 && seconds <= kMaximumPrefetchInterval) {
    prefetchInterval_ = seconds;
  } else {
    TELog(TELogCategory::AdCache, "Ignoring invalid prefetch interval %0.1lf (maximum interval is %0.1lf)", seconds,
          kMaximumPrefetchInterval);
  }
}

void TEAdCache::setPrefetchThreshold(PLIndex threshold) {
  // The upper limit is exclusive: 4 is accepted and 5 is not.
  if (threshold >= 1 && threshold < kPrefetchThresholdLimit) {
    prefetchThreshold_ = threshold;
  } else {
    TELog(TELogCategory::AdCache, "Ignoring invalid prefetch threshold %ld; threshold must be in the range [1, %ld)",
          threshold, kPrefetchThresholdLimit);
  }
}

// Asks the cache's own pacing first, then whether the server is reachable, then the server's
// backoff. The first obstacle decides the delay, so a caller has to ask again after waiting: 2
// seconds of pacing may be followed by a longer server backoff.
TEAdCache::Readiness TEAdCache::isReadyForRequest(bool honorCacheBackoff) const {
  if (honorCacheBackoff) {
    const double interval = key_.section() ? kSectionRequestInterval : pacing_.minimumRequestInterval;
    if (const double delay = pacing_.remainingDelay(interval); delay > 0) return {.delay = delay};
  }
  const TEURL serverURL = key_.serverURL();
  // The delay stays 0 because no waiting time is known; the caller has to wait for the server to
  // become reachable instead of setting a timer.
  if (!TEServerBackoffIsReachable(serverURL)) return {};
  if (const double delay = TEServerBackoffRemainingTime(serverURL); delay > 0) return {.delay = delay};
  return {.isReady = true};
}

void TEAdCache::recordNetworkError() {
  pacing_.recordFailure();
  triggerSave();
}

TEMutableDictionary TEAdCache::copyBaseRequestProperties() const {
  return TEPLDictionaryCreateMutable({{keys::appID, key_.bundleID()}});
}

TEMutableDictionary TEAdCache::copySpecification() const {
  return TEPLDictionaryCreateMutable({{keys::section, key_.section()}, {keys::type, key_.creativeType()}});
}

TEArray TEAdCache::copyCachedAdsDescription() {
  // Keeps ads that can no longer be shown out of the description sent with a request.
  purgeAds();
  if (ads_.empty()) return nullptr;

  TEMutableArray description = TEPLArrayCreateMutable();
  for (const TEAdData& ad : ads_) {
    description.append(TEPLDictionaryCreateMutable({
        {keys::uniqueIdentifier, ad.uniqueIdentifier()},
        {keys::expirationDate, ad.dictionary().number(keys::expirationDate)},
        {keys::priority, ad.priority()},
        {keys::remainingImpressionCount, nonNegativeCount(ad.remainingImpressionCount())},
    }));
  }
  return description;
}

void TEAdCache::clearUnfilledAdSpaces() {
  unfilledAdSpaces_ = nullptr;
  triggerSave();
}

// Takes the smallest of the grid spacing and the ads' geofence radii. With a spacing of 1000 and
// radii of 300 and 5000 it asks for 300; once the first ad is gone it asks for 1000 again, which
// is why removals have to call this too.
void TEAdCache::updateRequestedLocationAccuracy() const {
  double metres = TEConfiguration().locationGridSpacing();
  for (const TEAdData& ad : ads_) metres = std::min(metres, ad.smallestGeofenceRadius());
  TELocationAccuracyRegistry::sharedInstance().setAccuracyForCache(key_, metres);
}

void TEAdCache::reportMetric(const char* name, int32_t value) const {
  // The creative type is appended to the name after a dot, so each type is counted apart.
  const TEString metric = TEFormat("%@.%@", TEBoxed(name), TECreativeTypeGetStringForValue(key_.creativeType()));
  TECoreAnalytics::sharedInstance().reportScalarMetric(key_.bundleID(), metric, value);
}
