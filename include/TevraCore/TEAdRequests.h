/// The road of an ad request. The conventions on ownership, threads and NULL are in TEBase.h.
///
/// Ads are cached for each combination of server, bundle identifier, section and creative type. A request is served
/// from its cache when it can be. Otherwise the library
///   - asks the host to complete the properties of a batch request (TERequestConstructionCallback),
///   - sends that request to the ad server,
///   - offers each new ad to the host, if it has a TEAdValidationCallback,
///   - and answers the waiting requests once every ad has been accepted or rejected.
///
/// The library waits for the host's answers without a time-out, and the cache stands still meanwhile: answer every
/// token. An answer may come from any thread, also from inside the callback.
#ifndef TEVRA_CORE_TEADREQUESTS_H
#define TEVRA_CORE_TEADREQUESTS_H

#include <TevraCore/TEBase.h>
#include <TevraCore/TEProtocolMessages.h>

/// Receives the one answer to a request: an ad or an error, and NULL for the other. It may run before the function
/// that made the request has returned.
///
/// The ad is an AdData dictionary of the host's own. It stands for one impression, which stays checked out until
/// the host gives it to TEAdServerReturnImpression.
///
/// The error is that of the failed exchange, or is in "TEErrorDomain": kTEErrorRequestCancelled, kTEErrorNoResponse,
/// or a TEAdBatchResponse_AdErrorCode, of which kTEAdErrorCode_NO_QUALIFIED means that there was no fitting ad.
typedef void (*TEAdRequestCompletion)(int32_t requestNumber, void* context, PLDictionaryRef ad, PLErrorRef error);

/// Answers whether a cached ad may be given to the request, and may be asked about one ad several times. It runs on
/// the ad server's queue and holds up all ad serving: it must be quick, and must not call a synchronous function.
typedef bool (*TEAdFilter)(void* context, PLDictionaryRef ad);

/// Asks the host to complete a batch request, and to answer with TEAdServer_SetPropertiesForAdRequest.
///
/// Both dictionaries are the host's to keep and change. `properties` is a RequestProperties dictionary that lacks
/// the required "screenWidth", "screenHeight" and "screenDPI". `section` is NULL when there is none.
typedef void (*TERequestConstructionCallback)(void* context, int32_t token, PLURLRef serverURL, PLStringRef bundleID,
                                              PLStringRef section, TECreativeType creativeType,
                                              PLMutableDictionaryRef headers, PLMutableDictionaryRef properties);

/// The older form, for TEAdServerInitialize, which answers by returning: true to send the request as it has left
/// the three containers, false to send none.
typedef bool (*TELegacyRequestConstructionCallback)(void* context, PLURLRef serverURL, PLStringRef bundleID,
                                                    PLStringRef section, TECreativeType creativeType,
                                                    PLMutableDictionaryRef headers, PLMutableDictionaryRef properties,
                                                    PLMutableArrayRef requesterIdentifiers);

/// Offers a new ad, as a copy of the host's own. Answer with TEAdServerAcceptAdData or TEAdServerRejectAdData.
typedef void (*TEAdValidationCallback)(void* context, int32_t token, PLURLRef serverURL, PLStringRef bundleID,
                                       PLStringRef section, TECreativeType creativeType, PLDictionaryRef ad);

/// Asks for one ad and returns the request's number, counted from 1. Synchronous, but it does not wait for the ad.
/// Without a bundle identifier it returns 0 and never calls `completion`.
///
/// A NULL `serverURL` means the default ad server. `section`, `tags` and `filter` may be NULL. `tags` is an array
/// of strings; a request without one is given ads whatever tags they ask for. Both contexts must stay valid until
/// `completion` has been called, even after a cancel.
///
/// The requests of one cache are served in order: one for which no ad fits holds up those behind it, and they fail
/// with it if the next batch does not help. All wait until the cache directory is set. One that finds no cached ad
/// also waits out any backoff and the server's interval between batches; if it came before TEAdServer_Initialize or
/// TEAdServerSetCurrentUser, it waits for the next request or for TEAdServerRequestPropertiesBecameAvailable.
TE_EXPORT int32_t TEAdServer_RequestAdForContext(PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                                                 TECreativeType creativeType, PLArrayRef tags,
                                                 TEAdRequestCompletion completion, void* completionContext,
                                                 TEAdFilter filter, void* filterContext);

/// TEAdServer_RequestAdForContext without tags. Synchronous.
TE_EXPORT int32_t TEAdServer_RequestAd(PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                                       TECreativeType creativeType, TEAdRequestCompletion completion,
                                       void* completionContext, TEAdFilter filter, void* filterContext);

/// TEAdServer_RequestAdForContext without tags or a filter. Synchronous.
TE_EXPORT int32_t TEAdServerRequestAd(PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                                      TECreativeType creativeType, TEAdRequestCompletion completion,
                                      void* completionContext);

/// Has a waiting request answered with kTEErrorRequestCancelled. One whose answer is already on its way keeps that
/// answer. A batch request for which nobody waits any more is abandoned.
TE_EXPORT void TEAdServerCancelRequest(int32_t requestNumber);

/// Answers a TERequestConstructionCallback. An unknown token, or one that has been answered, is ignored.
///
/// The library adds the advertising identifier and replaces the location by its own, coarsened one. NULL `headers`
/// mean the default ones. `requesterIdentifiers` is an array of strings, or NULL.
///
/// With NULL or invalid `properties` nothing is sent, and the ad requests go on waiting: call
/// TEAdServerRequestPropertiesBecameAvailable to be asked again.
TE_EXPORT void TEAdServer_SetPropertiesForAdRequest(int32_t token, PLDictionaryRef headers, PLDictionaryRef properties,
                                                    PLArrayRef requesterIdentifiers);

/// Accepts the ad of a TEAdValidationCallback. What is cached is `ad`, so the host may change or add keys. NULL, or
/// an invalid AdData dictionary, drops the ad without a report. The four arguments in between are not used.
TE_EXPORT void TEAdServerAcceptAdData(int32_t token, PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                                      TECreativeType creativeType, PLDictionaryRef ad);

/// Drops the ad of a TEAdValidationCallback and tells the server why. Without `ad` the token stays unanswered.
/// `details` is any object, sent as its description, and `failingURLs` an array of strings; both may be NULL.
TE_EXPORT void TEAdServerRejectAdData(int32_t token, PLDictionaryRef ad, TEServerErrorRequest_ClientErrorCode errorCode,
                                      PLTypeRef details, PLArrayRef failingURLs);

/// Gives a delivered ad back. Afterwards its identifier names nothing.
///
/// An ad that has played long enough is counted as an impression now, and so is any ad that has no
/// "bannerImpressionThreshold". A NULL or unknown identifier is ignored.
TE_EXPORT void TEAdServerReturnImpression(PLStringRef adIdentifier);

/// The identifier by which a delivered ad is named in every report, borrowed from `ad`. NULL for any other value.
TE_EXPORT PLStringRef TEAdData_AdIdentifier(PLDictionaryRef ad);

/// The creative type of a delivered or offered ad. kTECreativeType_Banner for any other value.
TE_EXPORT TECreativeType TEAdData_CreativeType(PLDictionaryRef ad);

#endif
