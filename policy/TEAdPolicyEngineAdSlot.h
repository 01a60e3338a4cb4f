#pragma once

#include "policy/TEAdSlotDescriptor.h"
#include "policy/TEAdSlotLineup.h"
#include "policy/TERadioClient.h"

class TEAdSlotQueue;
class TEServerRequest;

/// One break of a station, from the host's request until the host has finished playing it.
///
/// The caches build a batch request for each creative type, and these go to the server in one slot request. The batch
/// responses that come back fill the caches, and the slot's ads are then checked out of them.
///
/// It runs on the client's queue. The members that are marked run on the ad server's, which must never wait for a
/// client: they read only what no longer changes, and post their results back.
class TEAdPolicyEngineAdSlot final : public TESubordinateDispatchTarget {
 public:
  TEAdPolicyEngineAdSlot(TEAdSlotQueue& owner, TEAdSlotDescriptor descriptor)
      : owner_(owner), descriptor_(std::move(descriptor)) {}

  TEDispatchTarget* getParentTarget() const override;
  const TEAdSlotDescriptor& descriptor() const { return descriptor_; }

  /// Collects the batch requests, and then posts the owner's `sendSlotRequest`.
  void startAdRetrieval(const TERadioClient& client);
  bool hasBatchRequests() const { return !batchRequests_.empty(); }

  /// Completes `request`, sends it and retrieves the ads. However that ends, the owner's `slotRequestDidFinish` runs.
  void sendSlotRequest(const TEMutableDictionary& request);

  /// Null unless the server has answered.
  const TEDictionary& slotResponse() const { return slotResponse_; }

  /// Answers the host, with whatever ads the slot has.
  void deliverAds();
  void returnHeldAds();
  bool holdsAd(PLStringRef adIdentifier) const;

  void willBegin(bool visuallyEngaged, TEAdSpaceType adSpace);

  /// The LogUnfilledSlotAdsRequest of the lineup that was begun; null unless that fell short.
  TEDictionary finishedSlotRecord(int32_t skippedCount) const;

 private:
  template <class... Parameters, class... Args>
  void postToAdServer(void (TEAdPolicyEngineAdSlot::*member)(Parameters...), Args... args);

  void retrieveBatchRequests();  // On the ad server's queue.
  void batchAccountingDidChange(PLDictionaryRef batchRequest);

  void handleSlotResponse(TEServerRequest* request);
  void handleBatchResponse(PLURLRef serverURL, const TEDictionary& response);  // On the ad server's queue.
  void batchResponseWasHandled();

  void buildTagContext();
  void retrieveSlotAds(TETagContext* tags);  // On the ad server's queue.
  void takeDeliveredAds(const TESlotCheckout& visuallyEngaged, const TESlotCheckout& notEngaged);
  void stampStationAndTrackBlobs(const TEAdSlotLineup& lineup) const;

  void describeBreak(const TEMutableDictionary& message) const;
  TEDictionary requestProperties() const;

  TEAdSlotQueue& owner_;
  const TEAdSlotDescriptor descriptor_;

  // The client's, as they were when the retrieval started.
  TEString bundleID_;
  TEURL serverURL_;
  TEString section_;

  size_t outstandingBatchRequests_ = 0;
  const TEMutableArray batchRequests_ = TEPLArrayCreateMutable();
  TEDictionary slotResponse_;
  size_t pendingBatchResponses_ = 0;

  TEAdSlotLineup visuallyEngaged_{true};
  TEAdSlotLineup notEngaged_{false};
  TEAdSlotLineup* begunLineup_ = &notEngaged_;
};
