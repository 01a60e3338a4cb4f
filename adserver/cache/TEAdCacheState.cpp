// How an ad cache is kept in the key-value store, and taken up again in the next launch.
#include <algorithm>

#include "adserver/cache/TEAdCache.h"
#include "adserver/impression/TEAdKeys.h"
#include "foundation/TEPropertyList.h"
#include "services/storage/TEPersistenceManager.h"

namespace {

constinit const TEKey kQueueKey{"kTEAdCacheQueueKey"};
constinit const TEKey kUnfilledAdSpacesKey{"kTEAdCacheUnfilledAdSpacesKey"};
constinit const TEKey kTagTransformationsKey{"kTEAdCacheTagTransformationsKey"};

/// Storing gave each ad a copy of its batch's data. This makes the ads of a batch share the first ad's again.
void shareBatchData(const std::vector<TEMutableDictionary>& ads) {
  const TEMutableDictionary dataByBatchID = TEPLDictionaryCreateMutable();
  for (const TEMutableDictionary& ad : ads) {
    const TEDictionary own = ad.dictionary(keys::privateSharedData);
    const PLStringRef batchID = own.string(keys::sharedBatchID);
    if (!batchID) continue;
    if (!dataByBatchID.contains(batchID)) dataByBatchID.set(batchID, own);
    ad.set(keys::privateSharedData, dataByBatchID.value(batchID));
  }
}

/// A single malformed one would make every batch request invalid, and only a response clears them.
TEArray validUnfilledAdSpaces(const TEArray& stored) {
  TEMutableArray valid = TEPLArrayCreateMutable();
  for (const TEDictionary& space : stored.all<TEDictionary>()) {
    if (TEUnfilledAdSpaceValidate(space, nullptr)) valid.append(space);
  }
  return valid.empty() ? nullptr : valid;
}

}  // namespace

void TEAdCache::saveWithoutDelay() {
  if (!isStateLoaded_ || isSavingWithoutDelay_.exchange(true)) return triggerSave();
  // Posted, so that the caller's operation is saved whole. A write that fails is left to the saver to try again.
  TEDispatchAsyncMemberCall(this, &TEAdCache::saveState,
                            [self = TERef<TEAdCache>(this)](PLStringRef, PLTypeRef, PLErrorRef error) {
                              self->isSavingWithoutDelay_ = false;
                              if (error) self->triggerSave();
                            });
}

void TEAdCache::saveState(TEKeyValueCallback didWrite) {
  if (!isStateLoaded_) return;
  purgeAds();

  // The store reads the value on its own queue, while the ads go on changing here.
  const TEMutableArray queue = TEPLArrayCreateMutable();
  for (const TEAdData& ad : ads_) queue.append(TEPLPropertyListCreateValidatedCopy(ad.dictionary()));
  const TEMutableDictionary state = TEPLDictionaryCreateMutable({
      {kQueueKey, queue},
      {kUnfilledAdSpacesKey, unfilledAdSpaces_},
      {kTagTransformationsKey, tagTransformations_},
  });
  pacing_.writeTo(state);

  const PLAbsoluteTime expiration =
      std::max(latestExpirationTime(), pacing_.lastResponseTime + pacing_.minimumRequestInterval);
  TEPersistenceManager::sharedInstance().setValue(key_.persistenceKey(), state, std::move(didWrite), expiration);
}

PLAbsoluteTime TEAdCache::latestExpirationTime() const {
  PLAbsoluteTime latest = PLAbsoluteTimeGetCurrent();
  for (const TEAdData& ad : ads_) latest = std::max(latest, ad.expirationTime());
  return latest;
}

void TEAdCache::requestStoredState() {
  // A failed read counts as nothing stored.
  TEPersistenceManager::sharedInstance().getValue(
      key_.persistenceKey(),
      [self = TERef<TEAdCache>(this)](PLStringRef, PLTypeRef value, PLErrorRef) { self->stateLoadCallback(value); });
}

void TEAdCache::stateLoadCallback(PLTypeRef value) {
  const auto state = TECast<PLDictionaryRef>(value);
  if (value && !state) {
    TELog(
        TELogCategory::AdCache, "%s: Malformed persisted ads: %@", [this] { return key_.description(); }, value);
  }
  TEDispatchAsyncMemberCall(this, &TEAdCache::loadState, TEDictionary(state));
}

void TEAdCache::loadState(const TEDictionary& state) {
  if (state) {
    pacing_.readFrom(state);
    logLoadedPacing();
    unfilledAdSpaces_ = validUnfilledAdSpaces(state.array(kUnfilledAdSpacesKey));
    tagTransformations_ = state.array(kTagTransformationsKey);
    loadAds(state.array(kQueueKey));
    purgeAds();
  }
  isStateLoaded_ = true;
  didLoad_();
}

void TEAdCache::logLoadedPacing() const {
  TELog(TELogCategory::AdCache, "%s: Loaded state: Unfilled count: %ld duration: %lf", described(),
        pacing_.unfilledClientCount, pacing_.unfilledDuration);
  const double remaining = pacing_.lastResponseTime + pacing_.minimumRequestInterval - PLAbsoluteTimeGetCurrent();
  if (remaining > 0) {
    TELog(TELogCategory::AdCache, "%s: Cache in server-requested backoff for %0.1lf more seconds.", described(),
          remaining);
  } else {
    TELog(TELogCategory::AdCache, "%s: Cache ready to make ad requests", described());
  }
}

void TEAdCache::loadAds(const TEArray& ads) {
  shareBatchData(ads.all<TEMutableDictionary>());
  for (const PLTypeRef value : ads) {
    const TEMutableDictionary dictionary = TEMutableDictionary::from(value);
    if (!TEAdDataValidate(dictionary, nullptr)) {
      TELog(TELogCategory::Internal, "%s: Persisted ad appears to be malformed: %@", described(), value);
      continue;
    }
    const TEAdData ad(dictionary);
    ad.reportCrashedStoryboards();
    ad.returnCheckedOutImpressions();
    insertAd(ad);
  }
}
