/// Telling the library what happens to a delivered ad. The conventions on ownership, threads and NULL are in TEBase.h.
///
/// `adIdentifier` is what TEAdData_AdIdentifier gives for the ad. It is good until the ad is returned; after that a
/// call reports through the assert callback and does nothing, or answers 0. The calls that one thread makes take
/// effect in order.
///
/// Values go to the server, whose schema fixes their kind: URLs are strings here, not PLURL objects, and the media
/// hash is data. A value of another kind counts as NULL. Everything is copied before the call returns.
///
/// An ad counts as an impression once, at the first of these moments:
/// - it has been visible for its "bannerImpressionThreshold";
/// - it is returned after playing for that long, which an ad without a threshold always has;
/// - a click on it is confirmed, or TEAdServerAdShouldImpress is called.
/// It never counts while it is playing. When it counts, the server is told and its "trackingURL"s are fetched.
#ifndef TEVRA_CORE_TEADREPORTS_H
#define TEVRA_CORE_TEADREPORTS_H

#include <TevraCore/TEAdServer.h>
#include <TevraCore/TEProtocolMessages.h>

/// Start and stop the clock of visible time. A repeated call changes nothing.
/// For an interstitial they also report the system events for its appearing and disappearing.
TE_EXPORT void TEAdServerDidShowAd(PLStringRef adIdentifier);
TE_EXPORT void TEAdServerDidHideAd(PLStringRef adIdentifier);

/// The seconds for which the ad has been visible in all. Synchronous.
TE_EXPORT double TEAdServerAccumulatedVisibleTimeForAd(PLStringRef adIdentifier);

/// The visible seconds left before a banner may be replaced; negative once it may. Synchronous.
TE_EXPORT double TEAdServerTimeUntilAdCycle(PLStringRef adIdentifier);

/// In seconds; negative once the ad has expired. Synchronous.
TE_EXPORT double TEAdServerTimeUntilAdExpiration(PLStringRef adIdentifier);

/// Start and stop the clock of played time. `mediaHash`, which may be NULL, is sent with the impression.
/// An ad that has been returned is passed over in silence. Synchronous.
TE_EXPORT void TEAdServer_MarkPlaybackStartForAd(PLStringRef adIdentifier);
TE_EXPORT void TEAdServer_MarkPlaybackStopAndAccrueTimeForAd(PLStringRef adIdentifier, PLDataRef mediaHash);

/// Counts the impression now, whatever the threshold. An ad that has been returned is passed over in silence.
TE_EXPORT void TEAdServerAdShouldImpress(PLStringRef adIdentifier);

/// Notes how long one of the ad's resources took to load. It is sent with the impression, so report it before the ad
/// counts. Ignored unless the server asked for metrics.
TE_EXPORT void TEAdServerReportAssetMetricForAd(PLStringRef adIdentifier, PLStringRef assetURL, double seconds);

/// Reports a click and where it fell. The server receives whole numbers.
TE_EXPORT void TEAdServerReportClickOnAd(PLStringRef adIdentifier, float x, float y, float w, float h);

/// Counts the impression and, if a reported click waits for it, confirms that click: the server is told, the ad's
/// "confirmedClickPixelURLs" are fetched, and ten seconds later all events are flushed.
TE_EXPORT void TEAdServerConfirmClickOnAd(PLStringRef adIdentifier);

/// Sends nothing for an ad without "impressionIdentifierData". The same goes for clicks.
TE_EXPORT void TEAdServerReportSystemEventForAd(PLStringRef adIdentifier, TELogSysEventRequest_AdSystemEventType type);

/// Notes something that the user did in the ad. `context` is needed, and means nothing to the library.
/// An ad's events go out together: 30 seconds after the first, when they are flushed, or when the ad is returned.
TE_EXPORT void TEAdServerReportAdEvent(PLStringRef adIdentifier, PLStringRef context, TEDeviceOrientation orientation);
TE_EXPORT void TEAdServerFlushAdEventsForAd(PLStringRef adIdentifier);

/// Bracket the ad's full-screen presentation. If the process ends between the two, a later launch reports a crash
/// during engagement to the server.
TE_EXPORT void TEAdServerReportStoryboardPresentationForAd(PLStringRef adIdentifier);
TE_EXPORT void TEAdServerReportStoryboardDismissalForAd(PLStringRef adIdentifier);

/// Set what the ad's later events carry: the metadata goes with system events, the others with every event.
TE_EXPORT void TEAdServerSetBannerCustomMetadataForAd(PLStringRef adIdentifier, PLStringRef metadata);
TE_EXPORT void TEAdServer_SetImpressionSourceForAd(PLStringRef adIdentifier, TEImpressionSource source);
TE_EXPORT void TEAdServer_SetClickSourceForAd(PLStringRef adIdentifier, TEClickSource source);
TE_EXPORT void TEAdServerSetAdSpaceTypeForAd(PLStringRef adIdentifier, TEAdSpaceType type);

/// Reports an error that the ad's content raised; only an impression's first 101 are sent. `list` is an array of
/// strings: the source lines of a parse error, or else the names of the functions on the stack.
/// `message`, `url` and `list` may be NULL.
TE_EXPORT void TEAdServerReportContentErrorForAd(PLStringRef adIdentifier,
                                                 TELogAdContentErrorRequest_ContentErrorType type, int32_t lineNumber,
                                                 PLStringRef message, PLStringRef url, PLArrayRef list);

/// Reports that the ad cannot be used as the server sent it, and evicts it. `details` is any object, whose description
/// is sent; `failingURLs` is an array of strings. Both may be NULL.
TE_EXPORT void TEAdServerReportServerErrorForAd(PLStringRef adIdentifier, TEServerErrorRequest_ClientErrorCode code,
                                                PLTypeRef details, PLArrayRef failingURLs);

/// Takes the ad out of its cache, so that it is not delivered again. It must still be returned.
/// An ad that has been returned is passed over in silence.
TE_EXPORT void TEAdServer_EvictAd(PLStringRef adIdentifier);

/// Asks the server, once, for the reward of one of the ad's "rewardTokens". The callback receives a RewardResponse,
/// or NULL if the exchange failed. It is not called at all without a token or for an ad that has been returned.
TE_EXPORT void TEAdServerRequestReward(PLStringRef adIdentifier, PLStringRef rewardToken,
                                       TEDataRequestCallback callback, void* context);

/// Reports what became of a reward. `rewardMetadata` is that of the RewardResponse; `errorMessage` may be NULL.
/// Synchronous.
TE_EXPORT void TEAdServerReportRewardResultForAd(PLStringRef adIdentifier, PLStringRef rewardMetadata, bool redeemed,
                                                 PLStringRef errorMessage);

/// Reports an event of a pass in the user's wallet. All four strings are needed. The event carries the user's
/// advertising identifier, so it is held in memory until TEAdServerSetCurrentUser has been called.
TE_EXPORT void TEAdServer_ReportPassEvent(TELogPassEventRequest_EventType event, PLStringRef teamIdentifier,
                                          PLStringRef passTypeIdentifier, PLStringRef serialNumber,
                                          PLStringRef reportingIdentifier);

#endif
