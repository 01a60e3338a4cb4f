/// Starting the library, its settings, its clients and its events.
/// The conventions on ownership, threads and NULL are in TEBase.h.
///
/// Start in this order:
///   1. the logging and assert callbacks of TELogging.h,
///   2. TEAdServer_Initialize,
///   3. TEAdServerSetSecureStorageCallbacks, and any other callbacks,
///   4. TEAdServerSetDefaultAdServerURL, because the next two steps may send requests already,
///   5. TEAdServerSetCacheDirectory,
///   6. TEAdServerSetCurrentUser,
///   7. other settings, clients and requests.
///
/// The host must also run the main run loop of PLRunLoop.h, on which all HTTP is done.
#ifndef TEVRA_CORE_TEADSERVER_H
#define TEVRA_CORE_TEADSERVER_H

#include <TevraCore/TEAdRequests.h>
#include <TevraCore/TEBase.h>
#include <TevraCore/TEIdentity.h>
#include <TevraCore/TEProtocolMessages.h>

// Starting.

/// Installs the callback that completes ad requests, and names the device for the headers of every request.
/// A NULL callback is a failed check and leaves the former one, but the two strings are taken all the same.
TE_EXPORT void TEAdServer_Initialize(TERequestConstructionCallback callback, void* context, PLStringRef deviceModel,
                                     PLStringRef operatingSystemDescription);

/// Deprecated: TEAdServer_Initialize with the older form of the callback.
TE_EXPORT void TEAdServerInitialize(TELegacyRequestConstructionCallback callback, void* context,
                                    PLStringRef deviceModel, PLStringRef operatingSystemDescription);

/// Keeps `data` where only the host can read it, or removes the item when `data` is NULL.
typedef void (*TESecureStorageStoreCallback)(void* context, PLStringRef key, PLDataRef data);

/// Returns the item, which the library releases, or NULL when there is none.
typedef PLDataRef (*TESecureStorageCopyCallback)(void* context, PLStringRef key);

/// Installs the storage of the account records, which hold tokens. Without it they are not saved, and every launch
/// has new advertising identifiers. Both callbacks run on the accounts' queue and must not call a synchronous function.
TE_EXPORT void TEAdServerSetSecureStorageCallbacks(TESecureStorageStoreCallback store, TESecureStorageCopyCallback copy,
                                                   void* context);

/// Has new ads offered to the host before they are cached. With NULL, as at first, all are accepted.
TE_EXPORT void TEAdServerSetAdValidationCallback(TEAdValidationCallback callback, void* context);

/// Hears of one finished exchange with an ad server. `error` is NULL for a success. `requestNumber` stays the same when
/// a request is sent again, and is unrelated to the number of an ad request.
///
/// `latency` is the seconds until the response's header, or 0 when none came, and `duration` those until the end.
/// `responseBytes` is the length of the body, whatever the status.
typedef void (*TERequestCompleteCallback)(void* context, int32_t requestNumber, PLURLRef serverURL, PLErrorRef error,
                                          double latency, double duration, int32_t responseBytes);

/// NULL removes the callback.
TE_EXPORT void TEAdServerSetRequestCompleteCallback(TERequestCompleteCallback callback, void* context);

/// Opens the store of cached ads and unsent events in `directory`, the file URL of a directory that exists, and keeps
/// it within `maximumSize` bytes. Until then ad requests wait and no event is saved. A second call is a failed check.
TE_EXPORT void TEAdServerSetCacheDirectory(PLURLRef directory, int32_t maximumSize);

/// Names the store account, "0" when nobody is signed in, and installs `callback` as TESetDorranRequestCallback does.
/// Call it again whenever the user changes. `velmEnabled` is only logged. If `tarn` is no string, nothing changes but
/// the callback.
///
/// Before the first user no ad is fetched, the events that carry an advertising identifier wait, and so do the
/// synchronous functions about accounts and tokens. No ad is fetched without a storefront either. If ads were
/// requested earlier, call TEAdServerRequestPropertiesBecameAvailable afterwards to have them fetched.
TE_EXPORT void TEAdServerSetCurrentUser(PLStringRef tarn, bool velmEnabled, PLStringRef storefront,
                                        TEAdServerDorranRequestCallback callback, void* context);

// Settings.

/// The server of all requests that name none. With NULL it is the preference "AdServerURL", or else the built-in one.
TE_EXPORT void TEAdServerSetDefaultAdServerURL(PLURLRef url);

/// What events say of the network from now on.
TE_EXPORT void TEAdServerSetConnectionType(TEAdConnection connectionType);

/// The pause after a failure, in seconds; 30 at first. Further failures double it, up to eight times as much.
TE_EXPORT void TEAdServerSetBackoffGain(double seconds);

/// In degrees, metres and metres per second; the course runs clockwise from north. Pass
/// kTEAdServer_LocationUnavailable for what is not known, which a coordinate or course out of range also becomes.
/// The position is coarsened before it leaves the device, and the altitude is not used.
TE_EXPORT void TEAdServer_SetCurrentLocation(double latitude, double longitude, double altitude, double speed,
                                             double course, double horizontalAccuracy);

/// How exact, in metres, the location should be for the ads that are cached for active clients. Observe
/// kTEAdServer_RequestedLocationAccuracyDidChangeNotification.
TE_EXPORT double TEAdServer_RequestedLocationAccuracy(void);

// Maintenance.

/// Drops the ads of every cache that this launch has used.
TE_EXPORT void TEAdServerClearCaches(void);

/// Ends the backoff of every server and cache, as when the network is back, and sends what was waiting.
TE_EXPORT void TEAdServerResetAllBackoff(void);

/// Has the host asked again for the properties of batch requests that it could not complete before.
TE_EXPORT void TEAdServerRequestPropertiesBecameAvailable(void);

/// Add the host's own traffic to the network statistics that go with ad requests. A latency or a rate that is not
/// finite is ignored, and so is a transfer of no bytes.
TE_EXPORT void TEAdServerReportNetworkRequestLatency(double seconds);
TE_EXPORT void TEAdServerReportNetworkRequestBandwidth(int32_t bytes, double seconds);

/// The current account's heartbeat token, with its expiration as absolute time. Otherwise NULL, 0 and an error that the
/// caller releases; with a token, `*error` is left alone. Both pointers may be NULL.
/// Synchronous, and waits for the first user.
TE_EXPORT PLDataRef TEAdServer_CopyHeartbeatToken(PLAbsoluteTime* expiration, PLErrorRef* error);

/// TEAdServer_CopyHeartbeatToken without the expiration. Synchronous.
TE_EXPORT PLDataRef TEAdServerCopyHeartbeatToken(PLErrorRef* error);

// Clients: the parts of the host that show ads, each named by a bundle identifier. One that is used without being
// registered is an inactive default client.

/// Says whether the client is a default one or internet radio, which have different advertising identifiers.
TE_EXPORT void TEAdServer_RegisterClient(PLStringRef bundleID, bool isDefaultClient);

/// Only the ads of active clients count towards TEAdServer_RequestedLocationAccuracy.
TE_EXPORT void TEAdServer_ActivateClient(PLStringRef bundleID);
TE_EXPORT void TEAdServer_DeactivateClient(PLStringRef bundleID);

/// Replaces the tags that go with the client's batch requests and radio slots: an array of strings, such as those of
/// TEConstants.h, or NULL for none.
TE_EXPORT void TEAdServer_SetTagContextForClient(PLStringRef bundleID, PLArrayRef tags);

/// Sets an object that the client's HTTP requests hold on to; NULL for none. It is retained, never read, and never
/// sent to a server.
TE_EXPORT void TEAdServer_SetAuditTokenForClient(PLStringRef bundleID, PLTypeRef auditToken);

/// Call it when the client comes to the front: its events say how long ago that was.
TE_EXPORT void TEAdServer_UpdateStartTimeForClient(PLStringRef bundleID);

// Events: impressions and all other reports. They are sent ten at a time and are saved, within five seconds, for the
// next launch. One that has failed three times is dropped. After a kill, the next launch sends again every event that
// was still in the last completed save: those in flight, and those the server answered within the last few seconds,
// or since the disk was full and for up to a minute after it had room again.
// Saved events for a server whose host is named "localhost" are dropped at the next launch.

/// From now on most events wait for other traffic or for a flush, unless the preference
/// "TEAdServerSetShouldSendEventsImmediately" is true.
TE_EXPORT void TEAdServerEnableBatchedEvents(void);

/// Sends the waiting events, but for those whose server is in backoff.
TE_EXPORT void TEAdServerFlushEvents(void);

/// Receives a response as a dictionary of the host's own, or NULL when the exchange failed, with the server that was
/// asked.
typedef void (*TEDataRequestCallback)(void* context, PLURLRef serverURL, PLDictionaryRef response);

/// Fetches a ServerManifestResponse at once, even from a server in backoff, and without a retry. A NULL `serverURL`
/// means the default ad server. `callback` may be NULL. If no request can be made of the arguments, that is a failed
/// check and it is not called.
TE_EXPORT void TEAdServerRequestManifest(PLURLRef serverURL, PLStringRef deviceModel, TEDataRequestCallback callback,
                                         void* context);

#endif
