// How a controller applies a batch response, and validates its ads with the host.
#include "adserver/cache/TEAdCacheController.h"
#include "adserver/cache/TEAdValidationRecord.h"
#include "adserver/events/TEEventQueue.h"
#include "adserver/impression/TEAdKeys.h"
#include "foundation/TECoreConfiguration.h"
#include "foundation/TEDescriptions.h"
#include "foundation/TEErrors.h"
#include "foundation/TEPropertyList.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/storage/TEResourceCache.h"

namespace {

/// In seconds, after a response that names none, or one that cannot be kept.
constexpr double kDefaultMinimumRequestInterval = 30.0;

TEMutableDictionary makeSharedData(const TEDictionary& response) {
  const bool supplyMetrics =
      response.flag(keys::supplyMetrics) || response.number(keys::supplyMetrics).value_or(0) != 0;
  return TEPLDictionaryCreateMutable(
      {{keys::sharedBatchID, response.value(keys::batchId)}, {keys::supplyMetrics, supplyMetrics}});
}

/// The record of a token that the host has just answered, with `ad` made a member of its batch again.
/// A token takes one answer: from now on it gives null.
TERef<_TEAdValidationRecord> takeAnsweredRecord(int32_t token, const TEMutableDictionary& ad) {
  TERef<_TEAdValidationRecord> record = _TEAdValidationRecord::lookup(token);
  if (record) {
    record->unrecord();
    ad.set(keys::privateSharedData, record->sharedData());
  }
  return record;
}

}  // namespace

TEError TEAdCacheController::handleBatchResponse(const TEDictionary& response) {
  applySettings(response);
  applyEvictions(response);
  const bool didUpdate = cache_->applyAdUpdates(response.array(keys::adUpdates));

  if (const auto code = response.int32(keys::error)) {
    TELog(TELogCategory::ServerRequest, "%s: Batch response contained error '%@'", cache_->described(),
          TEAdBatchResponse_AdErrorCodeGetStringForValue(*code));
    return TEPLCreateError(TEErrorDomain, *code);
  }
  const bool hasAds = !response.array(keys::ad).empty();
  if (!hasAds && !didUpdate) {
    TELog(TELogCategory::ServerRequest,
          "%s: Batch response contained no ads and performed no updates but reported no explicit error; "
          "treating as no-qualified.",
          cache_->described());
    return TEPLCreateError(TEErrorDomain, kTEAdErrorCode_NO_QUALIFIED);
  }

  validateAds(response);
  cache_->pacing().recordSuccess();
  // Otherwise it is the last validation that goes on with the waiting requests.
  if (!hasAds) postProcessPendingRequests();
  return nullptr;
}

void TEAdCacheController::applySettings(const TEDictionary& response) {
  if (const auto metres = response.number(keys::locationGridSpacing)) TEConfiguration().setLocationGridSpacing(*metres);
  cache_->pacing().minimumRequestInterval =
      TEAdCachePacing::keptRequestInterval(response.number(keys::minimumIntervalBeforeNextRequest))
          .value_or(kDefaultMinimumRequestInterval);
  cache_->setTagTransformations(response.array(keys::tagTransformations));
  if (const auto seconds = response.number(keys::prefetchInterval)) cache_->setPrefetchInterval(*seconds);
  if (const auto threshold = response.integer(keys::prefetchThreshold)) cache_->setPrefetchThreshold(*threshold);
}

void TEAdCacheController::applyEvictions(const TEDictionary& response) {
  if (const TEArray urls = response.array(keys::URLsToEvict); !urls.empty()) {
    TEDispatchAsyncMemberCall(TEResourceCache::sharedInstance(), &TEResourceCache::evictURLs, urls);
  }
  if (const TEArray identifiers = response.array(keys::adsToEvict); !identifiers.empty()) {
    cache_->evictAdsWithIdentifiers(identifiers);
    TEDispatchAsyncMemberCall(TEResourceCache::sharedInstance(), &TEResourceCache::evictAdIdentifiers, identifiers);
  }
}

void TEAdCacheController::validateAds(const TEDictionary& response) {
  const TEArray ads = response.array(keys::ad);
  TELog(TELogCategory::ServerRequest, "%s: Batch response contained %ld ads; %s", cache_->described(), ads.size(),
        TEConfiguration().adValidationCallback.get() ? "beginning client validation"
                                                     : "automatically accepting for client");
  const TEMutableDictionary sharedData = makeSharedData(response);
  for (const TEDictionary& ad : ads.all<TEDictionary>()) validateAd(TEPLDictionaryCreateMutableCopy(ad), sharedData);
}

// Every outcome is posted, so that the whole batch is outstanding before the first of its validations ends.
void TEAdCacheController::validateAd(const TEMutableDictionary& ad, const TEMutableDictionary& sharedData) {
  stamp(TEAdData(ad));
  ad.set(keys::privateSharedData, sharedData);
  const auto record = TEMake<_TEAdValidationRecord>(*this, sharedData);
  outstandingValidations_.insert(record->token());

  if (!prevalidateAd(TEAdData(ad))) {
    TEDispatchAsyncMemberCall(this, &TEAdCacheController::validationFinished, record->token());
  } else if (auto callback = TEConfiguration().adValidationCallback.get()) {
    TEDispatchAsyncFunction(TEConcurrentQueue(), [callback = std::move(callback), token = record->record(), key = key(),
                                                  copy = TEDeepCopy(ad)] {
      callback(token, key.serverURL(), key.bundleID(), key.section(), key.creativeType(), copy);
    });
  } else {
    TEDispatchAsyncMemberCall(this, &TEAdCacheController::acceptValidatedAd, record->token(), ad);
  }
}

bool TEAdCacheController::prevalidateAd(const TEAdData& ad) const {
  TEDictionary errorInformation;
  if (ad.prevalidate(errorInformation)) return true;
  if (!errorInformation) {
    TELog(TELogCategory::ServerRequest, "%s ad (%s) failed basic validation and will not be used.", cache_->described(),
          ad.described());
    return false;
  }

  TELog(TELogCategory::ServerRequest,
        "%s ad (%s) failed basic validation and will not be used: %@ with failing URLs: %@", cache_->described(),
        ad.described(), errorInformation.value(keys::errorDetails),
        TEDescribed(errorInformation.value(keys::failingURLs)));
  TEEventQueue::sharedInstance().enqueueEventRequest(key().serverURL(), key().bundleID(), kTERequestType_ServerError,
                                                     errorInformation);
  return false;
}

void TEAdCacheController::acceptAdForValidationToken(int32_t token, const TEMutableDictionary& ad) {
  const auto record = takeAnsweredRecord(token, ad);
  if (!record) {
    TELog(TELogCategory::ServerRequest,
          "Ignoring validation for token %ld, which does not reference a valid validation request.", token);
  } else if (ad) {
    record->controller().acceptValidatedAd(token, ad);
  } else {
    record->controller().dropUnusableAd(token);
  }
}

void TEAdCacheController::rejectAdForValidationToken(int32_t token, const TEMutableDictionary& ad,
                                                     TEServerErrorRequest_ClientErrorCode errorCode, PLTypeRef details,
                                                     const TEArray& failingURLs) {
  const TEAdData rejected(ad);
  if (const auto record = takeAnsweredRecord(token, ad)) {
    record->controller().rejectValidatedAd(token, rejected, errorCode, details, failingURLs);
  } else {
    TELog(TELogCategory::ServerRequest,
          "Client rejected an ad (%s) for which no outstanding validation could be found.", rejected.described());
  }
}

void TEAdCacheController::acceptValidatedAd(int32_t token, const TEMutableDictionary& dictionary) {
  if (TEError error; !TEAdDataValidate(dictionary, error.out())) {
    TELog(TELogCategory::ServerRequest,
          "The ad data dictionary provided to acceptAd is invalid and will be ignored: %@", error);
    return dropUnusableAd(token);
  }
  const TEAdData ad(dictionary);
  TELog(TELogCategory::ServerRequest, "Accepting ad after validation: %s", ad.described());
  // Again, because the host may have changed anything.
  stamp(ad);
  TELog(TELogCategory::AdCache, "%s accepting validated ad: %s", cache_->described(), ad.described());
  cache_->insertAd(ad);
  validationFinished(token);
}

void TEAdCacheController::rejectValidatedAd(int32_t token, const TEAdData& ad,
                                            TEServerErrorRequest_ClientErrorCode errorCode, PLTypeRef details,
                                            const TEArray& failingURLs) {
  TELog(TELogCategory::ServerRequest,
        "%s ad (%s) failed client validation and will not be used: %@ with failing URLs: %@", cache_->described(),
        ad.described(), details, TEDescribed(failingURLs));
  ad.reportServerError(errorCode, details, failingURLs);
  validationFinished(token);
}

void TEAdCacheController::dropUnusableAd(int32_t token) {
  TELog(TELogCategory::ServerRequest, "%s ad failed client validation and will not be used", cache_->described());
  validationFinished(token);
}

void TEAdCacheController::validationFinished(int32_t token) {
  outstandingValidations_.erase(token);
  if (!outstandingValidations_.empty()) return;

  for (const auto& action : std::exchange(afterValidationActions_, {})) action();
  distributeAds();
  failUnservedRequests();
  processPendingRequests();
}

void TEAdCacheController::stamp(const TEAdData& ad) const {
  ad.setServerInfo(key().serverURL(), key().bundleID(), key().section(), key().creativeType());
}
