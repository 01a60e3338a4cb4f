// How a controller builds a batch request with the host, and exchanges it with the server.
#include "adserver/TEAdServerClient.h"
#include "adserver/cache/TEAdCacheController.h"
#include "adserver/cache/TEBatchRequestConstructionRecord.h"
#include "adserver/events/TECoreAnalytics.h"
#include "adserver/targeting/TELocation.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEServerRequestImplementation.h"
#include "services/storage/TEResourceCache.h"

namespace {

void setNetworkMetrics(const TEMutableDictionary& properties) {
  const TERunningStatistics& latency = TECoreAnalytics::sharedInstance().latency();
  properties.set(keys::localLatency, latency.mean());
  properties.set(keys::localLatencyCount, static_cast<double>(latency.count()));
  properties.set(keys::localLatencyStddev, latency.standardDeviation());

  const TERunningStatistics& bandwidth = TECoreAnalytics::sharedInstance().bandwidth();
  properties.set(keys::localBandwidth, bandwidth.mean());
  properties.set(keys::localBandwidthBytes, static_cast<double>(bandwidth.count()));
  properties.set(keys::localBandwidthStddev, bandwidth.standardDeviation());
}

/// Also removes the keys whose values are not known, so that nothing but the coarsened location is left.
void setLocation(const TEMutableDictionary& properties) {
  const auto set = [&](PLStringRef key, double value) {
    properties.set(key, value == kTEAdServer_LocationUnavailable ? std::nullopt : std::optional(value));
  };
  const TELocationRecord record;
  const TELocation current = TELocationCoarsenToGrid(record.location());
  set(keys::latitude, current.latitude);
  set(keys::longitude, current.longitude);
  set(keys::horizontalAccuracy, current.horizontalAccuracy);

  const TELocation predicted = TELocationCoarsenToGrid(record.predictedLocation());
  set(keys::predictedLatitude, predicted.latitude);
  set(keys::predictedLongitude, predicted.longitude);
}

TEError makeNoResponseError() {
  return TEServerRequestCreateError(PLSTR("No valid response found for the ad batch request; treating as an error."));
}

}  // namespace

void TEAdCacheController::constructBatchRequest(ConstructionDone done) {
  // A request that left out the stored ads would have the server send them again, with all their impressions.
  if (!cache_->isStateLoaded()) return constructionsAwaitingLoad_.push_back(std::move(done));

  auto callback = TEConfiguration().requestConstructionCallback.get();
  const TEString storefront = TEConfiguration().storefront.get();
  if (!callback || !storefront) return done(nullptr, nullptr);

  const int32_t token = TEMake<_TEBatchRequestConstructionRecord>(*this, std::move(done))->record();
  TEDispatchAsyncFunction(TEConcurrentQueue(), [callback = std::move(callback), token, key = key(),
                                                headers = TEServerRequest::makeDefaultHeaders(key().bundleID()),
                                                properties = makeRequestProperties(storefront)] {
    callback(token, key.serverURL(), key.bundleID(), key.section(), key.creativeType(), headers.get(),
             properties.get());
  });
}

TEMutableDictionary TEAdCacheController::makeRequestProperties(PLStringRef storefront) const {
  TEAdCachePacing includingWaiting = cache_->pacing();
  for (const auto& request : waitingRequests_) includingWaiting.recordUnfilledRequest(request->secondsWaited());

  TEMutableDictionary properties = cache_->copyBaseRequestProperties();
  setNetworkMetrics(properties);
  properties.set(keys::unfilledDuration, includingWaiting.unfilledDuration);
  properties.set(keys::unfilledClientCount, includingWaiting.unfilledClientCount);
  setLocation(properties);
  properties.set(keys::MelodanStore, storefront);
  return properties;
}

void TEAdCacheController::completeBatchRequestConstruction(int32_t token, const TEDictionary& headers,
                                                           const TEMutableDictionary& properties,
                                                           const TEArray& requesterIdentifiers) {
  const auto record = _TEBatchRequestConstructionRecord::lookup(token);
  if (!record) return;
  const TEDictionary batchRequest = record->controller().makeBatchRequest(properties, requesterIdentifiers);
  record->complete(batchRequest, batchRequest ? headers : nullptr);
}

TEDictionary TEAdCacheController::makeBatchRequest(const TEMutableDictionary& properties,
                                                   const TEArray& requesterIdentifiers) const {
  const TEAdServer& adServer = TEAdServer::sharedInstance();
  if (!properties || !adServer.hasUser()) return nullptr;

  if (const TEData tevraID = adServer.copyTevraID(TEAdServerClient::kindForBundleID(key().bundleID()))) {
    properties.set(keys::TevraID, tevraID);
  }
  if (TEError error; !TERequestPropertiesValidate(properties, error.out())) {
    TELog(TELogCategory::ServerRequest, "The provided request properties are not valid: %@", error);
    return nullptr;
  }
  setLocation(properties);

  return TEPLDictionaryCreateMutable({
      {keys::requestProperties, properties},
      {keys::requesterIdentifier, requesterIdentifiers},
      {keys::specification, cache_->copySpecification()},
      {keys::cachedAds, cache_->copyCachedAdsDescription()},
      {keys::resourceCacheEntries, TEResourceCacheCopyEntriesDescription()},
      {keys::tags, copyRequestTags()},
      {keys::unfilledAdSpaces, cache_->copyUnfilledAdSpaces()},
  });
}

TEArray TEAdCacheController::copyRequestTags() const {
  TEMutableArray tags = TEPLArrayCreateMutable();
  if (const TEAdServerClient* const client = TEAdServerClient::clientForBundleID(key().bundleID())) {
    TEPLArrayAppendArray(tags, client->copyTagContext()->tagList());
  }
  for (const auto& request : waitingRequests_) TEPLArrayAppendArray(tags, request->tags());
  return tags.empty() ? nullptr : tags;
}

void TEAdCacheController::sendBatchRequest(PLDictionaryRef batchRequest, PLDictionaryRef headers) {
  if (!batchRequest) return endBatchRequest();

  TEPowerLog("SendAdRequest", "cache", [this] { return key().description(); });
  inFlightRequest_ = makeServerRequest(batchRequest, headers);
  if (!inFlightRequest_) {
    endBatchRequest();
    return failWaitingRequests(makeNoResponseError(), WaitingTime::Counted);
  }
  inFlightRequest_->perform(TEAdServerClient::auditTokenForBundleID(key().bundleID()));
}

TERef<TEServerRequest> TEAdCacheController::makeServerRequest(PLDictionaryRef batchRequest, PLDictionaryRef headers) {
  return TEMakeServerRequest({.type = kTERequestType_AdBatch,
                              .dictionary = batchRequest,
                              .bundleID = key().bundleID(),
                              .serverURL = key().serverURL(),
                              .headers = headers},
                             this, &TEAdCacheController::batchRequestDidFinish);
}

void TEAdCacheController::batchRequestDidFinish(TEServerRequest* request) {
  // It was cancelled after it had posted this call, and a newer one may have started since.
  if (request != inFlightRequest_) return;
  endBatchRequest();

  if (const TEDictionary response = request->responseDictionary()) {
    cache_->clearUnfilledAdSpaces();
    if (const TEError error = handleBatchResponse(response)) failWaitingRequests(error, WaitingTime::Ignored);
    return;
  }
  TELog(TELogCategory::ServerRequest,
        "%s: AdBatchRequest returned a network error; beginning backoff and propagating the error to matching clients",
        cache_->described());
  failWaitingRequests(request->error() ? TEError(request->error()) : makeNoResponseError(), WaitingTime::Counted);
}

void TEAdCacheController::endBatchRequest() {
  batchRequestInProgress_ = false;
  inFlightRequest_ = nullptr;
}
