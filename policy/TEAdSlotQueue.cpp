/*
 * Takes a client's slots from request to finish, with one ad retrieval at a time. The current slot
 * calls back through sendSlotRequest() and slotRequestDidFinish(); either can complete it, which
 * answers the host and posts the start of the next. From then on the host's reports find the slot
 * by its identifier.
 */
#include "policy/TEAdSlotQueue.h"

#include "adserver/events/TEEventQueue.h"
#include "protocol_dictionary/TEMessageKeys.h"

void TEAdSlotQueue::requestAdsForSlot(TEAdSlotDescriptor descriptor) {
  pendingSlots_.push_back(TEMake<TEAdPolicyEngineAdSlot>(*this, std::move(descriptor)));
  startNextSlotRequest();
}

void TEAdSlotQueue::startNextSlotRequest() {
  if (currentSlot_ || pendingSlots_.empty()) return;
  // If B, C and D arrive while A is current, D comes next, and B and C are answered without ads.
  currentSlot_ = pendingSlots_.back();
  pendingSlots_.pop_back();
  for (const Slot& superseded : std::exchange(pendingSlots_, {})) completeSlot(superseded);
  currentSlot_->startAdRetrieval(client_);
}

void TEAdSlotQueue::sendSlotRequest() {
  // Tested before the listening time fields are taken, so none are taken for a request that is not
  // sent.
  if (!pendingSlots_.empty() || !currentSlot_->hasBatchRequests()) return completeCurrentSlot();
  currentSlot_->sendSlotRequest(listeningTimes_.takeSlotRequestFields(currentSlot_->descriptor().station.identifier));
}

void TEAdSlotQueue::slotRequestDidFinish() {
  if (const TEDictionary& response = currentSlot_->slotResponse()) {
    presence_.setShouldSendEvents(response.flag(keys::shouldSendListeningPresenceEvents));
  }
  if (!pendingSlots_.empty()) {
    TELog(TELogCategory::PolicyEngine, "Discarding ads from completed slot request; another request is pending.");
    // Must precede completion, which delivers whatever ads the slot still has.
    currentSlot_->returnHeldAds();
  }
  completeCurrentSlot();
}

void TEAdSlotQueue::completeCurrentSlot() {
  completeSlot(std::exchange(currentSlot_, nullptr));
  // If a new request starts a slot before this runs, startNextSlotRequest() finds currentSlot_ set
  // and does nothing.
  TEDispatchAsyncMemberCall(this, &TEAdSlotQueue::startNextSlotRequest);
}

void TEAdSlotQueue::completeSlot(Slot slot) {
  // Listed as active before the host is answered, so that the host's reports can find it.
  activeSlots_.emplace_back(std::move(slot))->deliverAds();
}

void TEAdSlotQueue::willBeginAdSlot(PLStringRef slotIdentifier, bool visuallyEngaged, TEAdSpaceType adSpace) {
  if (const Slot slot = activeSlotWithIdentifier(slotIdentifier)) slot->willBegin(visuallyEngaged, adSpace);
}

void TEAdSlotQueue::didFinishAdSlot(PLStringRef slotIdentifier, int32_t skippedCount) {
  const Slot slot = activeSlotWithIdentifier(slotIdentifier);
  if (!slot) return;
  if (const TEDictionary record = slot->finishedSlotRecord(skippedCount)) {
    TEAdServerEnqueueEventRequest(client_.effectiveServerURL(), client_.bundleID, kTERequestType_LogUnfilledSlotAds,
                                  record, nullptr);
  }
  // If this was the last reference, the slot's lineups are destroyed too and return their ads.
  std::erase(activeSlots_, slot);
}

TEAdSlotQueue::Slot TEAdSlotQueue::activeSlotWithIdentifier(PLStringRef slotIdentifier) const {
  for (const Slot& slot : activeSlots_) {
    if (PLEqual(slot->descriptor().identifier, slotIdentifier)) return slot;
  }
  return nullptr;
}

const TEAdPolicyEngineAdSlot* TEAdSlotQueue::activeSlotHoldingAd(PLStringRef adIdentifier) const {
  for (const Slot& slot : activeSlots_) {
    if (slot->holdsAd(adIdentifier)) return slot;
  }
  return nullptr;
}
