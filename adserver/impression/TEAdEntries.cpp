/*
 * Forwards each call to one method of TEAdImpression, on the ad server's queue, for the ad that
 * the identifier names. Changes are posted and return at once, while the two questions use a
 * blocking call to bring back an answer.
 */
#include "adserver/impression/TEAdEntries.h"

#include "adserver/impression/TEAdAddress.h"

void TEAdServer_RetainImpression(PLStringRef adIdentifier) {
  // returnImpression lowers the same count, and the impression ends only when its last reference
  // is given back.
  TEAdAddress(adIdentifier).post<&TEAdImpression::incrementReferenceCount>();
}

void TEAdServer_SetSlotIdentifierForAd(PLStringRef adIdentifier, PLStringRef slotIdentifier, int32_t position,
                                       bool visuallyEngaged) {
  // The wrapper holds a reference until the posted call has run, when the caller may long have
  // released its own. As the string is shared, the caller must not change it afterwards.
  TEAdAddress(adIdentifier)
      .post<&TEAdImpression::setSlotIdentifier>(TEString(slotIdentifier), position, visuallyEngaged);
}

void TEAdServer_SetVisuallyEngagedForAd(PLStringRef adIdentifier, bool visuallyEngaged) {
  TEAdAddress(adIdentifier).post<&TEAdImpression::setVisuallyEngaged>(visuallyEngaged);
}

void TEAdServer_SetStationBlobForAd(PLStringRef adIdentifier, PLDataRef stationBlob) {
  TEAdAddress(adIdentifier).post<&TEAdImpression::setStationBlob>(TEData(stationBlob));
}

void TEAdServer_SetTrackBlobsForAd(PLStringRef adIdentifier, PLArrayRef trackBlobs) {
  TEAdAddress(adIdentifier).post<&TEAdImpression::setTrackBlobs>(TEArray(trackBlobs));
}

void TEAdServer_StopPlaybackIfRunningForAd(PLStringRef adIdentifier) {
  TEAdAddress(adIdentifier).post<&TEAdImpression::stopPlaybackIfRunning>();
}

TECreativeType TEAdServer_CreativeTypeForAdIdentifier(PLStringRef adIdentifier) {
  return TEAdAddress(adIdentifier, "creativeTypeForAdIdentifier").call<&TEAdImpression::creativeType>();
}

bool TEAdServer_AdShouldPreserveListeningTimes(PLStringRef adIdentifier) {
  return TEAdAddress(adIdentifier).call<&TEAdImpression::shouldPreserveListeningTimes>();
}
