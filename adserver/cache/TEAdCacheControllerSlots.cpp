// What the radio slots of the policy engine ask of the controllers.
#include <algorithm>

#include "adserver/cache/TEAdCacheController.h"
#include "adserver/targeting/TETagContext.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

struct Candidate {
  TEAdData ad;
  TEAdCacheController* controller = nullptr;
};

}  // namespace

void TEAdCacheController::handleSlotBatchResponse(PLStringRef bundleID, PLURLRef serverURL,
                                                  const TEDictionary& response, std::function<void()> done) {
  if (TEError error; !TEAdBatchResponseValidate(response, error.out())) {
    TELog(TELogCategory::ServerRequest, "Unable to validate ad batch response: %@", error);
    return done();
  }
  const TEDictionary specification = response.dictionary(keys::specification);
  if (!specification) {
    TELog(TELogCategory::ServerRequest, "Batch response does not contain a specification and will be ignored.");
    return done();
  }
  const auto type = static_cast<TECreativeType>(specification.int32(keys::type).value_or(kTECreativeType_Banner));
  controllerForKey({bundleID, serverURL, type, specification.string(keys::section)})
      .applySlotBatchResponse(response, std::move(done));
}

void TEAdCacheController::applySlotBatchResponse(const TEDictionary& response, std::function<void()> done) {
  // An error concerns the slot alone: the controller's own requests go on waiting.
  const TEError error = handleBatchResponse(response);
  if (error || outstandingValidations_.empty()) return done();
  afterValidationActions_.push_back(std::move(done));
}

TESlotCheckout TEAdCacheController::checkOutAdsForSlot(PLStringRef bundleID, PLURLRef serverURL, PLStringRef section,
                                                       TETagContext& tags, int32_t count,
                                                       const std::vector<TECreativeType>& creativeTypes) {
  TESlotCheckout checkout;
  checkout.tags = TEPLSetCopyAsArray(tags.tagSet());
  checkout.requestedCount = std::max(count, 0);

  std::vector<Candidate> candidates;
  for (const TECreativeType type : creativeTypes) {
    TEAdCacheController& controller = controllerForKey({bundleID, serverURL, type, section});
    const TEAdCacheSelection selection = controller.cache_->selectAds(checkout.requestedCount, &tags, nullptr);
    for (const TEAdData& ad : selection.ads) candidates.push_back({ad, &controller});
    checkout.tagMismatchCount += selection.tagMismatchCount;
    checkout.locationMismatchCount += selection.locationMismatchCount;
  }

  std::ranges::stable_sort(candidates, &TEAdData::compare, &Candidate::ad);
  candidates.resize(std::min<size_t>(candidates.size(), checkout.requestedCount));
  for (const auto& [ad, controller] : candidates) {
    if (TEDictionary clientCopy = controller->checkOutImpression(ad)) checkout.ads.push_back(std::move(clientCopy));
  }
  return checkout;
}
