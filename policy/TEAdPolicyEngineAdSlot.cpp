/*
 * Takes one ad slot from gathering batch requests to handing its ads to the host. Control moves
 * between two places: methods sent through postToAdServer work with the ad caches, and their
 * results come back as asynchronous calls on the slot, which update its counters and lineups. Two
 * countdowns join the separate replies, one before the slot request is sent and one after its
 * batch responses are handled. The owner is told when the batch requests are in, and again through
 * slotRequestDidFinish when retrieval ends, whether it failed or not.
 */
#include "policy/TEAdPolicyEngineAdSlot.h"

#include <array>

#include "adserver/TEAdDescription.h"
#include "adserver/TEAdServer.h"
#include "adserver/impression/TEAdEntries.h"
#include "foundation/TECoreConfiguration.h"
#include "foundation/TEDescriptions.h"
#include "policy/TEAdSlotQueue.h"
#include "policy/TEAdSlotTags.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEServerRequestImplementation.h"

namespace {

// The number of entries is also the start of the first countdown, so each type must report back
// exactly once.
constexpr std::array kCreativeTypes{kTECreativeType_Audio, kTECreativeType_Video};

constinit const TEKey kVisuallyEngagedTag{"visually-engaged"};

// The returned function refers to the array instead of copying it, and must not outlive it.
auto describedAds(const TEArray& ads) {
  return [&ads] {
    return TEPLArrayDescriptionWithFormatter(ads, ",\n\t\t",
                                             [](PLTypeRef ad) { return TEAdDescription(TEDictionary::from(ad)); });
  };
}

void logSlotSummary(PLStringRef slotIdentifier, const TEArray& visuallyEngaged, const TEArray& notEngaged) {
  TELog(TELogCategory::PolicyEngine,
        "Finished handling slot request '%@':\n\t%ld visually engaged ads: [ %s ]\n\t%ld visually disengaged ads: "
        "[ %s ]",
        slotIdentifier, visuallyEngaged.size(), describedAds(visuallyEngaged), notEngaged.size(),
        describedAds(notEngaged));
}

}  // namespace

TEDispatchTarget* TEAdPolicyEngineAdSlot::getParentTarget() const {
  return &owner_;
}

// The closure holds a reference to the slot, which keeps it alive until the call has run, and its
// own copies of the arguments. Parameters and Args are deduced apart, so a caller can pass a TEURL
// to a member that takes a PLURLRef.
template <class... Parameters, class... Args>
void TEAdPolicyEngineAdSlot::postToAdServer(void (TEAdPolicyEngineAdSlot::*member)(Parameters...), Args... args) {
  TEDispatchAsyncFunction(TEAdServerQueue(), [slot = TERef<TEAdPolicyEngineAdSlot>(this), member, args...] {
    (slot.get()->*member)(args...);
  });
}

void TEAdPolicyEngineAdSlot::startAdRetrieval(const TERadioClient& client) {
  bundleID_ = client.bundleID;
  serverURL_ = client.effectiveServerURL();
  section_ = client.section;
  // Set before the work is posted, because the replies count it down.
  outstandingBatchRequests_ = kCreativeTypes.size();
  postToAdServer(&TEAdPolicyEngineAdSlot::retrieveBatchRequests);
}

void TEAdPolicyEngineAdSlot::retrieveBatchRequests() {
  const auto batchRequestConstructed = [slot = TERef<TEAdPolicyEngineAdSlot>(this)](PLDictionaryRef batchRequest,
                                                                                    PLDictionaryRef /*headers*/) {
    TEDispatchAsyncMemberCall(slot, &TEAdPolicyEngineAdSlot::batchAccountingDidChange, batchRequest);
  };
  for (const TECreativeType type : kCreativeTypes) {
    TEAdCacheController& controller = TEAdCacheController::controllerForKey({bundleID_, serverURL_, type, section_});
    if (controller.cache().isReadyForRequest(/*honorCacheBackoff=*/false)) {
      controller.constructBatchRequest(batchRequestConstructed);
    } else {
      // A cache that is not ready still has to report, or the countdown would never reach zero and
      // the slot request would not be sent.
      batchRequestConstructed(nullptr, nullptr);
    }
  }
}

void TEAdPolicyEngineAdSlot::batchAccountingDidChange(PLDictionaryRef batchRequest) {
  batchRequests_.append(batchRequest);
  // With two creative types the count goes from 2 to 1 to 0, and the second report, null or not,
  // moves the owner on.
  if (--outstandingBatchRequests_ == 0) TEDispatchAsyncMemberCall(owner_, &TEAdSlotQueue::sendSlotRequest);
}

void TEAdPolicyEngineAdSlot::sendSlotRequest(const TEMutableDictionary& request) {
  describeBreak(request);
  request.set(keys::requests, batchRequests_);
  request.set(keys::gatewayAdSlot, descriptor_.isGatewaySlot);
  // The key is left out, not set to false, when the setting is off.
  if (TEConfiguration().ignoreVelmStatus) request.set(keys::ignoreVelmStatus, true);

  const auto serverRequest = TEMakeServerRequest(
      {.type = kTERequestType_AdSlot, .dictionary = request, .bundleID = bundleID_, .serverURL = serverURL_}, this,
      &TEAdPolicyEngineAdSlot::handleSlotResponse);
  // Without a request no response handler will run, so the owner has to hear of the end from here.
  if (!serverRequest) return owner_.slotRequestDidFinish();
  serverRequest->send();
}

void TEAdPolicyEngineAdSlot::handleSlotResponse(TEServerRequest* request) {
  if (request->error()) {
    TELog(TELogCategory::PolicyEngine, "Slot request returned a network error: %@.", request->error());
    // Ends before any checkout, so the lineups gain no ads from this request.
    return owner_.slotRequestDidFinish();
  }

  slotResponse_ = request->responseDictionary();
  const auto responses = slotResponse_.array(keys::responses).all<TEDictionary>();
  // With no responses nothing would ever call batchResponseWasHandled, so the next step is started
  // directly.
  if (responses.empty()) return buildTagContext();

  TELog(TELogCategory::PolicyEngine,
        "Slot request returned %ld responses; handling those before attempting ad retrieval.", responses.size());
  // Fixed before the first response is posted, so that an early completion cannot bring the count
  // to zero while others are still to come. Three responses count 3, 2, 1, 0.
  pendingBatchResponses_ = responses.size();
  for (const TEDictionary& response : responses) {
    postToAdServer(&TEAdPolicyEngineAdSlot::handleBatchResponse, TEURL(request->serverURL()), response);
  }
}

void TEAdPolicyEngineAdSlot::handleBatchResponse(PLURLRef serverURL, const TEDictionary& response) {
  TEAdCacheController::handleSlotBatchResponse(
      bundleID_, serverURL, response, [slot = TERef<TEAdPolicyEngineAdSlot>(this)] {
        // Returns to the slot before counting, so that the counter is not changed from wherever
        // the cache controller makes this callback.
        TEDispatchAsyncMemberCall(slot, &TEAdPolicyEngineAdSlot::batchResponseWasHandled);
      });
}

void TEAdPolicyEngineAdSlot::batchResponseWasHandled() {
  if (--pendingBatchResponses_ == 0) buildTagContext();
}

void TEAdPolicyEngineAdSlot::buildTagContext() {
  // The tag context is built here, before the hop; only the finished context travels to the ad
  // server's queue, together with the method that checks out ads.
  postToAdServer(&TEAdPolicyEngineAdSlot::retrieveSlotAds,
                 TEAdSlotBuildTagContext(bundleID_, descriptor_, slotResponse_.array(keys::tags)));
}

void TEAdPolicyEngineAdSlot::retrieveSlotAds(TETagContext* tags) {
  // A count that the response leaves out is taken as zero.
  const int32_t visuallyEngagedCount = slotResponse_.int32(keys::visuallyEngagedSlotAdCount).value_or(0);
  const int32_t notEngagedCount = slotResponse_.int32(keys::slotAdCount).value_or(0);
  TELog(TELogCategory::PolicyEngine,
        "All ad slot batch responses have been handled. Attempting to retrieve VE:%ld, NVE:%ld ads with tag context: "
        "%s.",
        visuallyEngagedCount, notEngagedCount, [&] { return TEPLSetDescription(tags->tagSet()); });

  const auto checkOut = [&](int32_t count) {
    return TEAdCacheController::checkOutAdsForSlot(bundleID_, serverURL_, section_, *tags, count,
                                                   {kCreativeTypes.begin(), kCreativeTypes.end()});
  };
  // Has to come before the tag is appended, because both checkouts share one context. If the
  // response asks for 2 disengaged ads and 1 engaged, the first call looks for 2 without the extra
  // tag and the second for 1 with it. In the other order the tag would apply to both.
  const TESlotCheckout notEngaged = checkOut(notEngagedCount);
  tags->appendTags(TEPLArrayCreateWithValues({kVisuallyEngagedTag}));
  const TESlotCheckout visuallyEngaged = checkOut(visuallyEngagedCount);
  TEDispatchAsyncMemberCall(this, &TEAdPolicyEngineAdSlot::takeDeliveredAds, visuallyEngaged, notEngaged);
}

// Runs as a call on the slot, so the lineups are not touched from the ad server's queue. The owner
// is told last, when the ads of both lineups have been stamped.
void TEAdPolicyEngineAdSlot::takeDeliveredAds(const TESlotCheckout& visuallyEngaged, const TESlotCheckout& notEngaged) {
  visuallyEngaged_.take(visuallyEngaged);
  notEngaged_.take(notEngaged);
  stampStationAndTrackBlobs(visuallyEngaged_);
  stampStationAndTrackBlobs(notEngaged_);
  owner_.slotRequestDidFinish();
}

void TEAdPolicyEngineAdSlot::stampStationAndTrackBlobs(const TEAdSlotLineup& lineup) const {
  const TEArray trackBlobs = TEPLArrayCreateWithValues({descriptor_.previousSongData, descriptor_.nextSongData});
  // Starts again for each lineup: three engaged ads and two disengaged ones get 0, 1, 2 and 0, 1.
  // A position therefore identifies an ad only together with the engaged flag passed beside it.
  int32_t position = 0;
  for (const TEString& ad : lineup.adIdentifiers()) {
    TEAdServer_SetSlotIdentifierForAd(ad, descriptor_.identifier, position++, lineup.isVisuallyEngaged());
    if (descriptor_.station.data) TEAdServer_SetStationBlobForAd(ad, descriptor_.station.data);
    if (!trackBlobs.empty()) TEAdServer_SetTrackBlobsForAd(ad, trackBlobs);
  }
}

void TEAdPolicyEngineAdSlot::deliverAds() {
  // A host that does not learn of the ads could never give them back.
  if (!descriptor_.completion) returnHeldAds();

  // Captures the descriptor and both arrays by value, so the answer does not depend on the slot
  // still being there when it runs.
  auto answer = [slot = descriptor_, visuallyEngaged = visuallyEngaged_.handOutAds(),
                 notEngaged = notEngaged_.handOutAds()] {
    logSlotSummary(slot.identifier, visuallyEngaged, notEngaged);
    // The summary above is logged even when there is no completion to call.
    if (slot.completion) slot.completion(slot.identifier, visuallyEngaged, notEngaged, slot.context);
  };
  // The host's completion runs on the concurrent queue, so that a slow one does not hold up the
  // slot.
  TEDispatchAsyncFunction(TEConcurrentQueue(), std::move(answer));
}

void TEAdPolicyEngineAdSlot::returnHeldAds() {
  visuallyEngaged_.returnHeldAds();
  notEngaged_.returnHeldAds();
}

bool TEAdPolicyEngineAdSlot::holdsAd(PLStringRef adIdentifier) const {
  return visuallyEngaged_.holdsAd(adIdentifier) || notEngaged_.holdsAd(adIdentifier);
}

void TEAdPolicyEngineAdSlot::willBegin(bool visuallyEngaged, TEAdSpaceType adSpace) {
  // Points at one of the slot's own lineups. finishedSlotRecord reads through this pointer, so
  // willBegin must have been called first.
  begunLineup_ = visuallyEngaged ? &visuallyEngaged_ : &notEngaged_;
  begunLineup_->willBegin(adSpace);
}

TEDictionary TEAdPolicyEngineAdSlot::finishedSlotRecord(int32_t skippedCount) const {
  TEMutableDictionary record = begunLineup_->finishedRecord(skippedCount);
  // When the lineup has no record to give, the caller gets null and not a dictionary with only the
  // break's details.
  if (!record) return nullptr;
  describeBreak(record);
  record.set(keys::requestProperties, requestProperties());
  return record;
}

// Used for the outgoing request and for the finished record, so that both describe the break under
// the same keys.
void TEAdPolicyEngineAdSlot::describeBreak(const TEMutableDictionary& message) const {
  message.set(keys::slotIdentifier, descriptor_.identifier);
  message.set(keys::stationData, descriptor_.station.data);
  message.set(keys::previousSongData, descriptor_.previousSongData);
  message.set(keys::nextSongData, descriptor_.nextSongData);
}

// The first batch request that carries properties wins, in the order the requests arrived. Null
// when none does, for instance when neither cache was ready.
TEDictionary TEAdPolicyEngineAdSlot::requestProperties() const {
  for (const TEDictionary& batchRequest : batchRequests_.all<TEDictionary>()) {
    if (TEDictionary properties = batchRequest.dictionary(keys::requestProperties)) return properties;
  }
  return nullptr;
}
