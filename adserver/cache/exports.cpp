/*
 * Turns the host's C calls into work on the ad server's queue. Collections that the queue goes on
 * using are deep-copied on the caller's thread first, so the host may change its own once a call
 * returns. A request waits for the queue to give it a number, which the completion gets too and a
 * cancellation names; the host's answers to the library's own questions carry a token instead and
 * are only posted. Running out of memory is caught at this border and reported, since C callers
 * cannot handle a C++ exception.
 */
#include <TevraCore/TEAdRequests.h>

#include "adserver/cache/TEAdCacheController.h"
#include "adserver/impression/TEAdKeys.h"
#include "foundation/TEPropertyList.h"

namespace {

// An empty completion makes the record drop its answer. The context is captured as a bare pointer,
// so the host must keep what it points to until the answer has come.
_TEAdRequestRecord::Completion bindCompletion(TEAdRequestCompletion completion, void* context) {
  if (!completion) return nullptr;
  return [=](int32_t number, PLDictionaryRef ad, PLErrorRef error) { completion(number, context, ad, error); };
}

TEAdFilterFunction bindFilter(TEAdFilter filter, void* context) {
  if (!filter) return nullptr;
  // The host may keep what it is shown, and the cached ad goes on changing.
  return [=](PLDictionaryRef ad) { return filter(context, TEDeepCopy(ad)); };
}

}  // namespace

int32_t TEAdServer_RequestAdForContext(PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                                       TECreativeType creativeType, PLArrayRef tags, TEAdRequestCompletion completion,
                                       void* completionContext, TEAdFilter filter, void* filterContext) try {
  if (!TEAssert(TECast<PLStringRef>(bundleID), "Ad requests require a valid bundle ID")) return 0;
  // Only the bundle ID is required; a server URL or section of the wrong type is taken as null.
  const TEAdCacheKey key(bundleID, TECast<PLURLRef>(serverURL), creativeType, TECast<PLStringRef>(section));
  const TEArray ownTags = TEDeepCopy(tags);
  // Synchronous, because the request number comes back from the queue; this also lets the block
  // capture the locals by reference.
  return TEDispatchSyncFunction(TEAdServerQueue(), [&] {
    return TEAdCacheController::controllerForKey(key).enqueueAdRequest(
        ownTags, bindCompletion(completion, completionContext), bindFilter(filter, filterContext));
  });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return 0;
}

int32_t TEAdServer_RequestAd(PLURLRef serverURL, PLStringRef bundleID, PLStringRef section, TECreativeType creativeType,
                             TEAdRequestCompletion completion, void* completionContext, TEAdFilter filter,
                             void* filterContext) {
  return TEAdServer_RequestAdForContext(serverURL, bundleID, section, creativeType, nullptr, completion,
                                        completionContext, filter, filterContext);
}

int32_t TEAdServerRequestAd(PLURLRef serverURL, PLStringRef bundleID, PLStringRef section, TECreativeType creativeType,
                            TEAdRequestCompletion completion, void* completionContext) {
  return TEAdServer_RequestAd(serverURL, bundleID, section, creativeType, completion, completionContext, nullptr,
                              nullptr);
}

void TEAdServerCancelRequest(int32_t requestNumber) try {
  // The catch below covers only the posting, as the block itself runs later on the queue.
  TEDispatchAsyncFunction(TEAdServerQueue(),
                          [requestNumber] { TEAdCacheController::cancelRequestEverywhere(requestNumber); });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_SetPropertiesForAdRequest(int32_t token, PLDictionaryRef headers, PLDictionaryRef properties,
                                          PLArrayRef requesterIdentifiers) try {
  TEDispatchAsyncFunction(TEAdServerQueue(), [token, headers = TEDeepCopy(headers), properties = TEDeepCopy(properties),
                                              identifiers = TEDeepCopy(requesterIdentifiers)] {
    TEAdCacheController::completeBatchRequestConstruction(token, headers, properties, identifiers);
  });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The token alone leads back to the cache, so the server, client, section and type are not looked
// at.
void TEAdServerAcceptAdData(int32_t token, PLURLRef, PLStringRef, PLStringRef, TECreativeType, PLDictionaryRef ad) try {
  TEDispatchAsyncFunction(TEAdServerQueue(),
                          [token, ad = TEDeepCopy(ad)] { TEAdCacheController::acceptAdForValidationToken(token, ad); });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerRejectAdData(int32_t token, PLDictionaryRef ad, TEServerErrorRequest_ClientErrorCode errorCode,
                            PLTypeRef details, PLArrayRef failingURLs) try {
  // A null ad ends here with nothing posted, so the token stays unanswered and the host can still
  // answer with it.
  if (!TEAssert(TECast<PLDictionaryRef>(ad), "%s: When rejecting an ad, adData must not be NULL.", __func__)) return;
  // The details are only ever used as text.
  TEDispatchAsyncFunction(TEAdServerQueue(), [token, ad = TEDeepCopy(ad), errorCode, details = TEFormat("%@", details),
                                              failingURLs = TEDeepCopy(failingURLs)] {
    TEAdCacheController::rejectAdForValidationToken(token, ad, errorCode, details, failingURLs);
  });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerReturnImpression(PLStringRef adIdentifier) try {
  // Copied before the check, and a null identifier posts nothing.
  TEString identifier = TEDeepCopy(adIdentifier);
  if (!identifier) return;
  TEDispatchAsyncFunction(TEAdServerQueue(),
                          [identifier = std::move(identifier)] { TEAdCacheController::returnImpression(identifier); });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

PLStringRef TEAdData_AdIdentifier(PLDictionaryRef ad) {
  return TEDictionary::from(ad).string(keys::privateUniqueIdentifier);
}

TECreativeType TEAdData_CreativeType(PLDictionaryRef ad) {
  // An ad that does not state its type counts as a banner.
  return static_cast<TECreativeType>(TEDictionary::from(ad).int32(keys::adType).value_or(kTECreativeType_Banner));
}
