#pragma once

#include <vector>

#include "policy/TEAdPolicyEngineAdSlot.h"
#include "policy/TEListeningPresence.h"
#include "policy/TEListeningTimes.h"

/// The slots of one client. Each is pending, then current while its ads are fetched, then active until the host
/// finishes it. One is current at a time, and only the newest is worth ads: a slot that has a successor is answered
/// without any, as soon as it can be. Everything runs on the client's queue.
class TEAdSlotQueue final : public TESubordinateDispatchTarget {
 public:
  TEAdSlotQueue(TEDispatchTarget& record, const TERadioClient& client, TEListeningTimes& listeningTimes,
                TEListeningPresence& presence)
      : record_(record), client_(client), listeningTimes_(listeningTimes), presence_(presence) {}

  TEDispatchTarget* getParentTarget() const override { return &record_; }

  void requestAdsForSlot(TEAdSlotDescriptor descriptor);

  /// Both ignore an identifier that names no active slot.
  void willBeginAdSlot(PLStringRef slotIdentifier, bool visuallyEngaged, TEAdSpaceType adSpace);
  void didFinishAdSlot(PLStringRef slotIdentifier, int32_t skippedCount);

  /// Null when there is none.
  const TEAdPolicyEngineAdSlot* activeSlotHoldingAd(PLStringRef adIdentifier) const;

  // The current slot's progress: it has collected its batch requests, and it has got what ads it will get.
  void sendSlotRequest();
  void slotRequestDidFinish();

 private:
  using Slot = TERef<TEAdPolicyEngineAdSlot>;

  void startNextSlotRequest();
  void completeCurrentSlot();
  void completeSlot(Slot slot);
  Slot activeSlotWithIdentifier(PLStringRef slotIdentifier) const;

  TEDispatchTarget& record_;
  const TERadioClient& client_;
  TEListeningTimes& listeningTimes_;
  TEListeningPresence& presence_;

  std::vector<Slot> pendingSlots_;
  Slot currentSlot_;
  std::vector<Slot> activeSlots_;
};
