#pragma once

#include <vector>

#include "adserver/cache/TEAdCacheController.h"

/// One of the two ways to fill a slot: its ads for a user who is visually engaged, or for one who is not.
/// It holds a reference on each ad's impression for as long as it lives. Use it on the client's queue.
class TEAdSlotLineup {
 public:
  explicit TEAdSlotLineup(bool isVisuallyEngaged) : isVisuallyEngaged_(isVisuallyEngaged) {}
  TEAdSlotLineup(const TEAdSlotLineup&) = delete;
  TEAdSlotLineup& operator=(const TEAdSlotLineup&) = delete;

  /// Only posts, so it may run on any queue.
  ~TEAdSlotLineup() { returnHeldAds(); }

  bool isVisuallyEngaged() const { return isVisuallyEngaged_; }

  /// In playing order.
  const std::vector<TEString>& adIdentifiers() const { return adIdentifiers_; }
  bool holdsAd(PLStringRef adIdentifier) const;

  /// Takes over the checkout's references, and notes whether it fell short.
  void take(const TESlotCheckout& checkout);

  /// The ads for the host, each with a reference of the host's own; null when there are none.
  TEArray handOutAds();

  void returnHeldAds();
  void willBegin(TEAdSpaceType adSpace);

  /// What the lineup knows of its LogUnfilledSlotAdsRequest; null unless it fell short.
  TEMutableDictionary finishedRecord(int32_t skippedCount) const;

 private:
  TEMutableDictionary unfilledSlotRecord(const TESlotCheckout& checkout) const;

  const bool isVisuallyEngaged_;
  std::vector<TEString> adIdentifiers_;
  TEMutableArray ads_;  ///< Until they are handed out.
  TEMutableDictionary unfilledRecord_;
};
