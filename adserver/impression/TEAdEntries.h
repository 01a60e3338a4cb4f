// What the policy engine does to a delivered ad, beyond what TEAdReports.h offers to the host.
//
// Any thread but the ad server's. The two that answer wait for the ad server's queue; the others only post, and
// retain their arguments without copying them. An identifier that names no held ad has no effect.
#pragma once

#include <TevraCore/TEProtocolMessages.h>

/// Adds a reference, to be given back with TEAdServerReturnImpression.
void TEAdServer_RetainImpression(PLStringRef adIdentifier);

void TEAdServer_SetSlotIdentifierForAd(PLStringRef adIdentifier, PLStringRef slotIdentifier, int32_t position,
                                       bool visuallyEngaged);
void TEAdServer_SetVisuallyEngagedForAd(PLStringRef adIdentifier, bool visuallyEngaged);
void TEAdServer_SetStationBlobForAd(PLStringRef adIdentifier, PLDataRef stationBlob);

/// `trackBlobs` is an array of data.
void TEAdServer_SetTrackBlobsForAd(PLStringRef adIdentifier, PLArrayRef trackBlobs);

/// Stops the playback clock of an ad that failed. Unlike the host's mark, it takes a stopped clock for no mistake.
void TEAdServer_StopPlaybackIfRunningForAd(PLStringRef adIdentifier);

TECreativeType TEAdServer_CreativeTypeForAdIdentifier(PLStringRef adIdentifier);
bool TEAdServer_AdShouldPreserveListeningTimes(PLStringRef adIdentifier);
