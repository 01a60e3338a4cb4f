/// Accounts and their advertising identity. The conventions on ownership, threads and NULL are in TEBase.h.
///
/// A Tarn is the identifier of a store account; "0" stands for nobody being signed in. Each account has a TevraID,
/// its advertising identifier, for the radio and another for all other clients.
///
/// The identity queue. All work on accounts runs in order on one queue, which starts with the first
/// TEAdServerSetCurrentUser: what is asked earlier is done then, and a synchronous function waits until then.
/// "The current account" is the one that is current when the queue gets to the call.
/// A callback that is said to run on that queue, as the secure-storage callbacks also do, must return promptly and
/// must not call any synchronous function of the library.
///
/// Two notifications have no exported name, and no user info. "kTEAdServerHeartbeatTokenChangedNotification" is
/// posted for each new heartbeat token, and "kTETevraID_AdvertisingIdentifierDidChangeNotification" for each call
/// of TESetAdvertisingIdentifier.
#ifndef TEVRA_CORE_TEIDENTITY_H
#define TEVRA_CORE_TEIDENTITY_H

#include <TevraCore/TEBase.h>

/// Asks the host to send a request to the store ("Dorran"), to the endpoint that `bagKey` names: "kerrow-get",
/// "kerrow-opt-out", "kerrow-opt-in", "getVelm" or "acquireSlot". `headers` may be NULL. The bodies and the answers
/// are described in docs/formats.md.
///
/// Answer each token once with TEAdServerDorranRequestCompleted, from inside the callback or within 60 seconds.
/// Runs on the identity queue.
typedef void (*TEAdServerDorranRequestCallback)(void* context, int32_t token, PLStringRef bagKey, PLDataRef body,
                                                PLDictionaryRef headers);

/// The codes in the error domain "tevrakit.dorran-request".
enum { kTEDorranErrorTimedOut = 1, kTEDorranErrorReportedByHost = 2, kTEDorranErrorNoCallback = 3 };

/// Installs the callback, as TEAdServerSetCurrentUser also does. While there is none, store requests wait.
TE_EXPORT void TESetDorranRequestCallback(TEAdServerDorranRequestCallback callback, void* context);

/// Gives the store's answer. `body` and `headers` may be NULL; `errorDescription` is NULL unless the request failed.
/// Give the names of the headers in lower case. An answer that comes too late, or a second time, is ignored.
TE_EXPORT void TEAdServerDorranRequestCompleted(int32_t token, PLDataRef body, PLDictionaryRef headers,
                                                PLStringRef errorDescription);

/// Turns a newly generated identifier into the TevraID to use, and returns a reference that the library releases.
/// NULL keeps the generated one. It is not asked for the radio's TevraID. Runs on the identity queue.
typedef PLStringRef (*TETevraIDCompositionCallback)(PLStringRef generatedTevraID);

TE_EXPORT void TESetTevraIDCompositionCallback(TETevraIDCompositionCallback callback);

/// Whether the device's own Limit Ad Tracking setting is on. Runs on the identity queue.
typedef bool (*TEDeviceIsOptedOutCallback)(void* context);

/// Without a callback the setting counts as off, and kTETevraID_OptInStatusDidChangeNotification is never posted.
TE_EXPORT void TETevraIDSetDeviceIsOptedOutCallback(TEDeviceIsOptedOutCallback callback, void* context);

/// Names the device to the store and in segment updates. Without it there is no velm token, and so no heartbeat.
TE_EXPORT void TESetDeviceIdentifier(PLStringRef deviceIdentifier);

/// Every TevraID that was made under another advertising identifier is replaced, in this launch or a later one.
TE_EXPORT void TESetAdvertisingIdentifier(PLStringRef advertisingIdentifier);

/// For segment updates.
TE_EXPORT void TETevraIDManagerSetOSVersionAndBuildString(PLStringRef osVersionAndBuild);

/// Has the current account's segments fetched every minute instead of every day, from the next time that a refresh
/// is planned.
TE_EXPORT void TESetFastSegmentRefreshEnabled(bool enabled);

/// The current account, or "0". The string is not to be released, and stays valid as long as the process lives.
TE_EXPORT PLStringRef TETevraID_ReportCurrentTarn(void);

/// The account's TevraID for default clients or, with false, for the radio. NULL until a request has needed it.
/// Synchronous.
TE_EXPORT PLStringRef TECopyTevraIDForTarn(PLStringRef tarn, bool forDefaultClients);

/// Reports nothing, but returns only when the identity queue has done what was asked of it before. Synchronous.
TE_EXPORT void TETevraID_ReportTevraIDForCurrentTarn(void);

typedef enum TE_ENUM_BASE {
  kTEOptInStatus_Unrecognized = -1,  ///< The store has not said.
  kTEOptInStatus_OptedOut = 0,       ///< Limit Ad Tracking is on.
  kTEOptInStatus_OptedIn = 1,
  kTEOptInStatus_WeakTokenExpired = 2,  ///< The user must sign in to the store again.
  kTEOptInStatus_Under13 = 3,           ///< A child's account. Each answer of the store opts it out.
} TEOptInStatus;

/// Receives a TEOptInStatus. For the account "0" it runs on the identity queue.
typedef void (*TEOptInStatusCallback)(PLStringRef tarn, int32_t status, void* context);

/// Asks the store about the account, NULL being the current one, and calls back once. If the store fails, or the
/// account is removed meanwhile, the answer is what was known before. A change that is on its way to the store is
/// waited for. The account "0" is opted out when it, or the device, has been set so.
TE_EXPORT void TERequestOptedInStatusForTarn(PLStringRef tarn, TEOptInStatusCallback callback, void* context);

/// Records the user's choice for the account, NULL being the current one, and tells the store and the ad server.
/// It is ignored if the store has reported a choice with a later time stamp than the device's clock shows.
/// Opting out replaces the account's TevraIDs. An opt-out of "0" passes to the first account that signs in.
TE_EXPORT void TESetOptedInStatusForTarn(PLStringRef tarn, bool optedIn);

/// Adds the current account's TevraID for default clients to segments, an array of strings, on behalf of an app.
/// `resetMembership` leaves all others first. The three objects may be NULL.
TE_EXPORT void TETevraID_AddActiveRecordToThirdPartySegments(PLArrayRef segmentIdentifiers, bool resetMembership,
                                                             PLStringRef appID, PLStringRef appVersion,
                                                             int32_t runState);

/// `acquired` is 1 or 0. `dialog` is whatever the store wants shown, or NULL. `error` is NULL when the store has
/// decided, either way.
typedef void (*TEVelmSlotCallback)(int32_t acquired, PLTypeRef dialog, PLErrorRef error, void* context);

/// Gets this device a slot of the current account's velm subscription, unless it has one or there is no
/// subscription, and calls back once. `parameters`, which may be NULL, are added to the store request.
///
/// The answer waits until the store has told the subscription's state, which is asked only while a radio client is
/// active. If the account is removed first, or there is no device identifier, the error is kTEErrorRequestCancelled.
TE_EXPORT void TETevraID_AcquireVelmSlotIfNecessary(PLDictionaryRef parameters, TEVelmSlotCallback callback,
                                                    void* context);

/// Forgets the account, with its TevraIDs and tokens.
TE_EXPORT void TETevraID_RemoveRecordForTarn(PLStringRef tarn);

/// Removes the stored accounts. Those already in memory stay, and are stored again with the next change, so for a
/// clean start call it before the first TEAdServerSetCurrentUser.
TE_EXPORT void TEResetTevraIDRecords(void);

#endif
