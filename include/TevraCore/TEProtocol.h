/// The kinds of exchange with the ad server, and their requests and responses as dictionaries. The keys of each
/// message, and what validating and describing it mean, are in TEProtocolMessages.h.
///
/// Ownership. A function with Create or Copy in its name returns a reference that the caller releases. The
/// other strings are constants.
///
/// Threads. Nothing here has state; any thread may call at any time.
///
/// NULL. A NULL dictionary counts as an empty one. A number that is no request type, or an object of the wrong
/// type, gives NULL or false, except that such an object is still described.
#ifndef TEVRA_CORE_TEPROTOCOL_H
#define TEVRA_CORE_TEPROTOCOL_H

#include <TevraCore/TEBase.h>

/// kTERequestType_<Name> posts the message <Name>Request to the server's URL with the suffix shown, and is answered
/// with <Name>Response.
typedef enum TE_ENUM_BASE {
  kTERequestType_None = -1,
  kTERequestType_AdBatch = 1,                         ///< "/1.9/ads/batch"
  kTERequestType_LogImpression = 2,                   ///< "/1.9/event/sys/imp"
  kTERequestType_LogSysEvent = 3,                     ///< "/1.9/event/sys/event"
  kTERequestType_ServerError = 4,                     ///< "/1.9/event/sys/error"
  kTERequestType_LogAdEvent = 5,                      ///< "/1.9/event/usr/ad"
  kTERequestType_LogAdContentError = 6,               ///< "/1.9/event/sys/error"
  kTERequestType_SegmentUpdate = 7,                   ///< "/1.9/segment/update"
  kTERequestType_OptOut = 8,                          ///< "/1.9/optout/optout_optin"
  kTERequestType_ServerManifest = 9,                  ///< "/1.9/ads/manifest"
  kTERequestType_HeartbeatToken = 10,                 ///< "/1.9/ads/heartbeat"
  kTERequestType_Reward = 11,                         ///< "/1.9/ads/reward"
  kTERequestType_RewardsCodeResult = 12,              ///< "/1.9/ads/reward_result"
  kTERequestType_SorvanSignVekSetupCertificate = 13,  ///< "/1.9/tevra_qx/sign-vek-setup-cert"
  kTERequestType_SorvanSignVekSetup = 14,             ///< "/1.9/tevra_qx/sign-vek-setup"
  kTERequestType_LogListeningEvents = 15,             ///< "/1.9/event/sys/listening"
  kTERequestType_LogTileImpressionEvent = 16,         ///< "/1.9/event/sys/tile-imp"
  kTERequestType_LogAggregateMetrics = 17,            ///< "/1.9/metrics/aggregate"
  kTERequestType_LogStationClientEvent = 18,          ///< "/1.9/event/sys/client"
  kTERequestType_AdSlot = 19,                         ///< "/1.9/ads/slot"
  kTERequestType_LogPassEvent = 20,                   ///< "/1.9/event/pass"
  kTERequestType_ThirdPartySegmentUpdate = 21,        ///< "/1.9/segment/third-party"
  kTERequestType_LogUnfilledSlotAds = 22,             ///< "/1.9/event/sys/slot-unfilled"
} TEProtocolRequestType;

/// Such as "TEAdBatchRequest".
TE_EXPORT PLStringRef TEProtocolGetNameForRequestType(TEProtocolRequestType type);

/// What is appended to the server's URL. The empty string for a number that is no request type.
TE_EXPORT PLStringRef TEProtocolGetURLSuffixForRequestType(TEProtocolRequestType type);

/// The type whose suffix ends the URL's path, whatever the protocol version; otherwise kTERequestType_None.
/// The two error reports share a suffix, which gives kTERequestType_LogAdContentError.
TE_EXPORT TEProtocolRequestType TEProtocolRequestTypeForURL(PLURLRef url);

/// Validates the dictionary as the type's request or response. For a number that is no request type, `*error` is
/// left alone.
TE_EXPORT bool TEProtocolRequestValidate(TEProtocolRequestType type, PLDictionaryRef request, PLErrorRef* error);
TE_EXPORT bool TEProtocolResponseValidate(TEProtocolRequestType type, PLDictionaryRef response, PLErrorRef* error);

/// Describes the dictionary as the type's request or response. The text shows the first bytes of tokens.
TE_EXPORT PLStringRef TEProtocolRequestCopyDescription(TEProtocolRequestType type, PLDictionaryRef request, bool brief);
TE_EXPORT PLStringRef TEProtocolResponseCopyDescription(TEProtocolRequestType type, PLDictionaryRef response,
                                                        bool brief);

/// Reads a serialized request, without its frame. NULL for NULL data, malformed bytes or more than 64 MiB.
/// A required field that the bytes lack is given its default.
TE_EXPORT PLDictionaryRef TEProtocolRequestCreateWithData(TEProtocolRequestType type, PLDataRef data);

/// Serializes a response, without a frame. NULL when a value is of the wrong kind; required keys are not checked.
TE_EXPORT PLDataRef TEProtocolResponseCopyData(TEProtocolRequestType type, PLDictionaryRef response);

#endif
