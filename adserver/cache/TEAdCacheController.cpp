/*
 * Queues ad requests and answers them from the cache, starting a batch request when ads are
 * lacking. processPendingRequests() is the centre: new requests, a finished load, the retry timer,
 * a reset of the backoff and a server that becomes reachable all lead there. It first hands out
 * what the cache has, then checks the backoff, and then lets the host construct a request, one at
 * a time. Returned impressions go back to the cache through their owning controller and may serve
 * a waiting request at once.
 */
#include "adserver/cache/TEAdCacheController.h"

#include <algorithm>
#include <map>

#include "adserver/impression/TEAdImpression.h"
#include "adserver/targeting/TETagContext.h"
#include "foundation/TEErrors.h"
#include "services/network/TEBackoffRecordManager.h"
#include "services/network/TEServerRequest.h"

namespace {

using Registry = std::map<TEAdCacheKey, TERef<TEAdCacheController>>;

Registry& registry() {
  static auto* const controllers = new Registry;
  return *controllers;
}

// Keeps a reference to the dictionary, so the result must be used before that is moved away;
// distributeAds() therefore logs before it delivers.
auto describedImpression(const TEDictionary& clientCopy) {
  return [&clientCopy] { return TEAdImpression::forClientCopy(clientCopy).shortDescription(); };
}

}  // namespace

TEAdCacheController& TEAdCacheController::controllerForKey(const TEAdCacheKey& key) {
  auto found = registry().find(key);
  if (found == registry().end()) found = registry().emplace(key, TEAdopt(new TEAdCacheController(key))).first;
  return *found->second;
}

void TEAdCacheController::forEachController(const std::function<void(TEAdCacheController&)>& function) {
  for (const auto& [key, controller] : registry()) function(*controller);
}

TEAdCacheController::TEAdCacheController(const TEAdCacheKey& key)
    : cache_(TEMake<TEAdCache>(key, [this] { cacheDidLoad(); })),
      reachabilityObserver_(kTEAdServerBackoffRecord_ServerDidBecomeReachable, this,
                            &TEAdCacheController::processPendingRequests) {}

TEAdCacheController::~TEAdCacheController() = default;

void TEAdCacheController::cacheDidLoad() {
  // The list is emptied before the loop, so a construction that adds to it cannot disturb the
  // iteration.
  for (ConstructionDone& done : std::exchange(constructionsAwaitingLoad_, {})) constructBatchRequest(std::move(done));
  processPendingRequests();
}

int32_t TEAdCacheController::enqueueAdRequest(TEArray tags, _TEAdRequestRecord::Completion completion,
                                              TEAdFilterFunction filter) {
  waitingRequests_.push_back(TEMake<_TEAdRequestRecord>(std::move(tags), std::move(completion), std::move(filter)));
  if (TEIsLogging()) logEnqueuedRequest();
  // Posted, not called, so that the new request is still the last in the queue when its number is
  // read below. A direct call could serve and remove it first, leaving back() with another request
  // or none.
  postProcessPendingRequests();
  return waitingRequests_.back()->token();
}

void TEAdCacheController::logEnqueuedRequest() const {
  const TEAdCache::Readiness readiness = cache_->isReadyForRequest(true);
  if (readiness) {
    TELog(TELogCategory::ServerRequest, "%s: Enqueuing ad request", cache_->described());
  } else if (readiness.delay > 0) {
    TELog(TELogCategory::ServerRequest, "%s: Enqueuing ad request; in backoff for %0.1lfs", cache_->described(),
          readiness.delay);
  } else {
    TELog(TELogCategory::ServerRequest, "%s: Enqueuing ad request; server currently unreachable", cache_->described());
  }
}

void TEAdCacheController::cancelRequestEverywhere(int32_t requestNumber) {
  forEachController([requestNumber](TEAdCacheController& controller) { controller.cancelRequest(requestNumber); });
}

void TEAdCacheController::cancelRequest(int32_t requestNumber) {
  const auto found = std::ranges::find(waitingRequests_, requestNumber, [](auto& request) { return request->token(); });
  if (found != waitingRequests_.end()) {
    (*found)->fail(TEPLCreateError(TEErrorDomain, kTEErrorRequestCancelled));
    waitingRequests_.erase(found);
    TELog(TELogCategory::ServerRequest, "%s: Canceled ad request.", cache_->described());
  }
  // The exchange is given up only when nobody waits any longer: with two requests waiting,
  // cancelling one leaves it running.
  if (inFlightRequest_ && waitingRequests_.empty()) {
    inFlightRequest_->cancel();
    endBatchRequest();
  }
}

void TEAdCacheController::postProcessPendingRequests() {
  TEDispatchAsyncMemberCall(this, &TEAdCacheController::processPendingRequests);
}

void TEAdCacheController::processPendingRequests() {
  if (!cache_->isStateLoaded()) return;
  distributeAds();
  if (waitingRequests_.empty()) return;

  if (const TEAdCache::Readiness readiness = cache_->isReadyForRequest(true); !readiness) {
    // No timer is set for an unreachable server, whose delay is not positive;
    // reachabilityObserver_ calls this method again when it is back.
    if (readiness.delay > 0) retryTimer_.scheduleAt(PLAbsoluteTimeGetCurrent() + readiness.delay);
    return;
  }
  // A request under way, or ads still being validated, may yet serve those who wait.
  if (batchRequestInProgress_ || !outstandingValidations_.empty()) return;
  // Set before the construction starts, because the host may answer later and another call in the
  // meantime would begin a second request.
  batchRequestInProgress_ = true;
  constructBatchRequest(std::bind_front(&TEAdCacheController::sendBatchRequest, this));
}

void TEAdCacheController::resetBackoff() {
  // Clears only the cache's own pacing; the server's backoff still applies to the requests
  // processed next.
  cache_->pacing().resetBackoff();
  processPendingRequests();
}

bool TEAdCacheController::canHandOutAds() const {
  return cache_->isStateLoaded() && outstandingValidations_.empty();
}

void TEAdCacheController::distributeAds() {
  if (!canHandOutAds()) return;
  // Requests are served in order of arrival. The first one without a matching ad ends the loop,
  // and those behind it wait as well.
  for (; !waitingRequests_.empty(); waitingRequests_.pop_front()) {
    _TEAdRequestRecord& request = *waitingRequests_.front();
    TEDictionary ad = nextAdForRequest(request);
    if (!ad) return;
    TELog(TELogCategory::ServerRequest, "%s: Distributing ad: %s", cache_->described(), describedImpression(ad));
    request.deliver(std::move(ad));
  }
}

TEDictionary TEAdCacheController::nextAdForRequest(const _TEAdRequestRecord& request) {
  // Each request gets a context of its own, because selectAds() applies the cache's tag rules to
  // it. Without tags it stays null, and tag clauses are ignored.
  const TERef<TETagContext> tags = request.tags() ? TEMake<TETagContext>(request.tags()) : nullptr;
  cache_->purgeAds();
  const TEAdCacheSelection selection = cache_->selectAds(1, tags, request.filter());

  TEDictionary ad = selection.ads.empty() ? nullptr : checkOutImpression(selection.ads.front());
  if (ad) {
    TELog(TELogCategory::AdCache, "%s: Checked out impression for ad: %s", cache_->described(),
          describedImpression(ad));
  } else {
    TELog(TELogCategory::AdCache, "%s: No ads available for retrieval", cache_->described());
  }
  return ad;
}

TEDictionary TEAdCacheController::checkOutImpression(const TEAdData& ad) {
  TEDictionary clientCopy = ad.checkOutImpression();
  if (!TEAssert(clientCopy, "%s: Unable to check out impression on an ad that should be available.",
                cache_->described())) {
    return nullptr;
  }
  ad.markAccessed();
  // Comes after the checkout and markAccessed(), so that the ad's new place and the save take in
  // both changes.
  cache_->resortAd(ad);
  return clientCopy;
}

void TEAdCacheController::failUnservedRequests() {
  // Requests fail only when no more ads are on their way. The cache is not searched here, so
  // distributeAds() has to run first, or a request that could be served fails too.
  if (!canHandOutAds() || waitingRequests_.empty() || batchRequestInProgress_) return;
  TELog(TELogCategory::ServerRequest, "%s: No ads or outstanding validations, reporting %@ to client waiting on ads.",
        cache_->described(), TEAdBatchResponse_AdErrorCodeGetStringForValue(kTEAdErrorCode_NO_QUALIFIED));
  failWaitingRequests(TEPLCreateError(TEErrorDomain, kTEAdErrorCode_NO_QUALIFIED), WaitingTime::Counted);
}

void TEAdCacheController::failWaitingRequests(const TEError& error, WaitingTime waitingTime) {
  // Recorded once per call, however many requests fail: three waiting requests make one failure,
  // but up to three waiting times.
  cache_->recordNetworkError();
  for (const auto& request : std::exchange(waitingRequests_, {})) {
    if (waitingTime == WaitingTime::Counted) cache_->pacing().recordUnfilledRequest(request->secondsWaited());
    request->fail(error);
  }
}

void TEAdCacheController::returnImpression(PLStringRef adIdentifier) {
  const TEAdImpression impression(adIdentifier);
  impression.cancelPlaybackAndConsiderImpressing();
  // On false the cache is not told and no waiting request is tried.
  if (!impression.returnImpression()) return;

  if (TEAdCacheController* const controller = impression.owningController()) {
    controller->cache_->impressionReturned(impression);
    controller->distributeAds();
  }
}
