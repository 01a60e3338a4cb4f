/*
 * Keeps the ads that were checked out for one way of filling a slot, with a record of any
 * shortfall. The ad dictionaries leave for the host in handOutAds(), while the identifiers stay
 * behind, because setting the ad space, counting played ads and returning references all work from
 * them.
 */
#include "policy/TEAdSlotLineup.h"

#include <TevraCore/TEAdReports.h>
#include <TevraCore/TEAdRequests.h>

#include <algorithm>

#include "adserver/impression/TEAdEntries.h"
#include "foundation/TEPropertyList.h"
#include "protocol_dictionary/TEMessageKeys.h"

bool TEAdSlotLineup::holdsAd(PLStringRef adIdentifier) const {
  return std::ranges::any_of(adIdentifiers_, [&](PLStringRef held) { return PLEqual(held, adIdentifier); });
}

void TEAdSlotLineup::take(const TESlotCheckout& checkout) {
  // Created only when there are ads, so that handOutAds() gives null for an empty checkout.
  if (!checkout.ads.empty()) ads_ = TEPLArrayCreateMutable();
  for (const TEDictionary& ad : checkout.ads) {
    ads_.append(ad);
    adIdentifiers_.push_back(TEDeepCopy(TEAdData_AdIdentifier(ad)));
  }
  // With 3 ads requested and 2 received, the record gets an unfilled count of 1.
  if (std::ssize(checkout.ads) < checkout.requestedCount) unfilledRecord_ = unfilledSlotRecord(checkout);
}

TEMutableDictionary TEAdSlotLineup::unfilledSlotRecord(const TESlotCheckout& checkout) const {
  return TEPLDictionaryCreateMutable({
      {keys::computedTags, checkout.tags},
      {keys::slotWasVisuallyEngaged, isVisuallyEngaged_},
      {keys::requestedAdCount, checkout.requestedCount},
      {keys::unfilledAdCount, checkout.requestedCount - static_cast<int32_t>(checkout.ads.size())},
      {keys::tagMismatchAdCount, checkout.tagMismatchCount},
      {keys::locationMismatchAdCount, checkout.locationMismatchCount},
      {keys::unfilledTimestamp, TEUnixTimeNow()},
  });
}

TEArray TEAdSlotLineup::handOutAds() {
  // One more reference per ad, for the host; the lineup's own is still given back by
  // returnHeldAds().
  for (const TEString& adIdentifier : adIdentifiers_) TEAdServer_RetainImpression(adIdentifier);
  return std::exchange(ads_, {});
}

void TEAdSlotLineup::returnHeldAds() {
  for (const TEString& adIdentifier : adIdentifiers_) TEAdServerReturnImpression(adIdentifier);
  // Keeps a later call, such as the destructor's, from returning the same references twice.
  adIdentifiers_.clear();
  ads_ = {};
}

void TEAdSlotLineup::willBegin(TEAdSpaceType adSpace) {
  for (const TEString& adIdentifier : adIdentifiers_) TEAdServerSetAdSpaceTypeForAd(adIdentifier, adSpace);
  unfilledRecord_.set(keys::playbackStartTime, TEUnixTimeNow());
  unfilledRecord_.set(keys::adSpace, adSpace);
}

TEMutableDictionary TEAdSlotLineup::finishedRecord(int32_t skippedCount) const {
  if (!unfilledRecord_) return {};
  const int64_t scheduled = std::ssize(adIdentifiers_);
  // With 2 ads held and 1 skipped, 1 was played. With 3 skipped the result is -1, which is logged
  // and recorded as 0. After returnHeldAds() nothing counts as scheduled.
  const int64_t played = scheduled - skippedCount;
  if (played < 0) {
    TELog(TELogCategory::Internal, "Nonsensical played count: Scheduled (%ld) - Skipped (%ld) = Played (%ld)",
          scheduled, skippedCount, played);
  }
  TEMutableDictionary record = TEPLDictionaryCreateMutableCopy(unfilledRecord_);
  record.set(keys::playedAdCount, static_cast<int32_t>(std::clamp<int64_t>(played, 0, INT32_MAX)));
  return record;
}
