/// Ads for internet radio. The conventions on ownership, threads and NULL are in TEBase.h.
///
/// A radio client is named by its bundle identifier. It tells the library what the user listens to, and the library
/// counts the listening time from which the ad server decides what each break is to hold. A break goes like this:
///
///     TEAdPolicyEngine_RequestAdsForSlot      ahead of time; the callback brings the ads
///     TEAdPolicyEngine_WillBeginAdSlot
///     TEAdPolicyEngine_AdStarted, _AdFinished for each ad that is played
///     TEAdPolicyEngine_ReturnAd               for each ad that was delivered, played or not
///     TEAdPolicyEngine_DidFinishAdSlot
///     TEAdPolicyEngine_DidBeginPlayback       when the music goes on
///
/// Every function returns at once, and the calls that one thread makes for one client take effect in order. They wait
/// until TEAdServerSetCacheDirectory has been called, and some until TEAdServerSetCurrentUser has.
///
/// Station data and song data are property-list dictionaries in either encoding, which go to the server as they are.
/// Their booleans, numbers and "seeds" are also the tags against which a slot's ads are matched. In station data,
/// the number "rook-id", a signed 64-bit integer, identifies the station, and the string "ad-server-url" may name a
/// server of its own.
#ifndef TEVRA_CORE_TEADPOLICYENGINE_H
#define TEVRA_CORE_TEADPOLICYENGINE_H

#include <TevraCore/TEBase.h>
#include <TevraCore/TEProtocolMessages.h>

/// Receives the one answer to a slot request: the ads to play if the user is looking at the client, and those to
/// play if not. Each is an array of ads, in playing order, or NULL if there are none; a failure gives two NULLs.
///
/// Give every ad of both arrays to TEAdPolicyEngine_ReturnAd in the end. Note that the context comes last.
typedef void (*TEAdSlotCompletion)(PLStringRef slotIdentifier, PLArrayRef visuallyEngagedAds, PLArrayRef notEngagedAds,
                                   void* context);

/// Makes the client active, which it is not after a launch. While a client is active, the listener's presence is
/// reported and the radio's tokens are kept fresh. A NULL `serverURL` means the default ad server, and `section` may
/// be NULL.
TE_EXPORT void TEAdPolicyEngineConfigureClient(PLStringRef bundleID, PLURLRef serverURL, PLStringRef section);

/// Makes the client inactive until it is configured again. Stop playback first: listening that is still going on
/// is not counted.
TE_EXPORT void TEAdPolicyEngineDisableClient(PLStringRef clientBundleID);

/// Says whether the user is looking at the client, for the events from now on. At first that is false.
TE_EXPORT void TEAdPolicyEngineSetVisuallyEngaged(PLStringRef clientBundleID, bool visuallyEngaged);

/// If the station has a server of its own, that gets the client's slot requests and reports, other than those of
/// tiles, until the next station is entered.
TE_EXPORT void TEAdPolicyEngine_DidEnterStation(PLStringRef bundleID, PLDataRef stationData);

/// Start and stop the clock of listening time. The start of an ad stops it too, and its end does not start it again.
/// The track data is not used, and may be NULL.
TE_EXPORT void TEAdPolicyEngine_DidBeginPlayback(PLStringRef bundleID, PLDataRef stationData, PLDataRef trackData);
TE_EXPORT void TEAdPolicyEngine_DidStopPlayback(PLStringRef bundleID, PLDataRef trackData);

/// Asks for the audio and video ads of one break. The three data may be NULL. A gateway slot is the break on entering
/// a station.
///
/// The host's TERequestConstructionCallback is asked for each of the two creative types, and its validation callback
/// for each new ad. Only a client's latest request is served: one that is still unanswered when the next is made is
/// answered without ads. Finish every slot that was answered, with or without ads. Without a completion the slot is
/// still requested, and its ads go straight back.
TE_EXPORT void TEAdPolicyEngine_RequestAdsForSlot(PLStringRef bundleID, PLStringRef slotIdentifier,
                                                  PLDataRef stationData, PLDataRef previousSongData,
                                                  PLDataRef nextSongData, bool isGatewaySlot,
                                                  TEAdSlotCompletion completion, void* context);

/// Says which of the slot's two arrays is about to be played, and where. Ignored until the slot has been answered.
TE_EXPORT void TEAdPolicyEngine_WillBeginAdSlot(PLStringRef bundleID, PLStringRef slotIdentifier, bool visuallyEngaged,
                                                TEAdSpaceType adSpace);

/// Ends a slot, whether or not it was played, and tells the server if it had fewer ads than the server wanted.
/// `skippedAdCount` is the number of ads in the played array that were left out. Ignored until the slot has been
/// answered. A slot's ads stay checked out until they are returned and the slot is finished.
TE_EXPORT void TEAdPolicyEngine_DidFinishAdSlot(PLStringRef bundleID, PLStringRef slotIdentifier,
                                                int32_t skippedAdCount);

/// The playback of an ad, which is named by its TEAdData_AdIdentifier. Its start and its end both set the listening
/// time since the last ad of its kind to 0, unless it has "doesNotResetListeningTime".
TE_EXPORT void TEAdPolicyEngine_AdStarted(PLStringRef clientBundleID, PLStringRef adIdentifier);
TE_EXPORT void TEAdPolicyEngine_AdPaused(PLStringRef clientBundleID, PLStringRef adIdentifier);
TE_EXPORT void TEAdPolicyEngine_AdResumed(PLStringRef clientBundleID, PLStringRef adIdentifier);

/// Counts the impression. `mediaHash`, which may be NULL, is sent with it.
TE_EXPORT void TEAdPolicyEngine_AdFinished(PLStringRef clientBundleID, PLStringRef adIdentifier, PLDataRef mediaHash);

/// Stops the ad's playback, reports the failure to the server and evicts the ad, which must still be returned.
/// `failingURL` may be NULL.
TE_EXPORT void TEAdPolicyEngine_AdFailed(PLStringRef clientBundleID, PLStringRef adIdentifier, PLURLRef failingURL);

/// TEAdServerReturnImpression, after what has been reported for this client so far.
TE_EXPORT void TEAdPolicyEngine_ReturnAd(PLStringRef clientBundleID, PLStringRef adIdentifier);

/// Reports that a station's tile was shown. The client need not be active.
TE_EXPORT void TEAdPolicyEngineReportStationTileImpression(PLStringRef clientBundleID, PLAbsoluteTime timestamp,
                                                           PLDataRef stationData);

/// Reports an event of the client's own at the current station. `eventData` means nothing to the library.
/// The client need not be active.
TE_EXPORT void TEAdPolicyEngine_ReportClientEvent(PLStringRef clientBundleID, TEImpressionSource impressionSource,
                                                  PLAbsoluteTime timestamp, PLDataRef eventData);

/// Says that the host has just used the network, so that this is a cheap moment to send what the library holds back.
TE_EXPORT void TEAdPolicyEngineOptimalTransmissionWindowDidOpen(void);

/// Deprecated. These remain so that older hosts still load: they read no argument, and only log that they were
/// called. The one with a result gives NULL.
TE_EXPORT void TEAdPolicyEngine_AdScheduled(void);
TE_EXPORT void TEAdPolicyEngine_CancelScheduledAd(void);
TE_EXPORT void TEAdPolicyEngine_ConfigureAdSchedulingHandlers(void);
TE_EXPORT PLArrayRef TEAdPolicyEngine_CopyGatewayEnabledStationIDs(void);
TE_EXPORT void TEAdPolicyEngine_ReportListeningPresenceEvent(void);
TE_EXPORT void TEAdPolicyEngine_SetServerURLForTestStations(void);
TE_EXPORT void TEAdPolicyEngine_SongBegan(void);
TE_EXPORT void TEAdPolicyEngine_SongSkipped(void);
TE_EXPORT void TEAdPolicyEngine_SongStopped(void);
TE_EXPORT void TEAdPolicyEngine_UpdateInitialTrackDataForCurrentStation(void);
TE_EXPORT void TEAdPolicyEngineReportListeningPresenceEvent(void);
TE_EXPORT void TEAdPolicyEngineSetSponsoredStationIDs(void);
TE_EXPORT void TEAdPolicyEngineSetStationAndInitialTrackData(void);

#endif
