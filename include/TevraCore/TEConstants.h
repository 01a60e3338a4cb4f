/// The library's constants. The strings live as long as the process, need no release, and may be read from any
/// thread.
#ifndef TEVRA_CORE_TECONSTANTS_H
#define TEVRA_CORE_TECONSTANTS_H

#include <TevraCore/TEBase.h>

/// The library's own codes in the error domain "TEErrorDomain". Positive codes there are the ad server's.
enum {
  kTEErrorRequestCancelled = -1001,
  kTEErrorStoreUnavailable = -1003,  ///< The key-value store is not open, or failed.
  kTEErrorHeartbeatNotRetrieved = -1004,
  kTEErrorNoResponse = -1005,  ///< No answer that could be decoded and trusted.
  kTEErrorHeartbeatExpired = -1006
};

/// Tags that describe a client's situation to ad targeting, for TEAdServer_SetTagContextForClient and
/// TEAdServer_RequestAdForContext.
TE_EXPORT const PLStringRef kTEAdServer_VanletEnabledTag;          ///< "client-brask-enabled"
TE_EXPORT const PLStringRef kTEAdServer_AudioRoute_Headphones;     ///< "client-headphones"
TE_EXPORT const PLStringRef kTEAdServer_AudioRoute_Speaker;        ///< "client-speaker"
TE_EXPORT const PLStringRef kTEAdServer_AudioRoute_CarAudio;       ///< "client-caraudio"
TE_EXPORT const PLStringRef kTEAdServer_AudioRoute_Bluetooth;      ///< "client-BT"
TE_EXPORT const PLStringRef kTEAdServer_AudioRoute_BluetoothLE;    ///< "client-BT-le"
TE_EXPORT const PLStringRef kTEAdServer_AudioRoute_BluetoothA2DP;  ///< "client-BT-A2DP"
TE_EXPORT const PLStringRef kTEAdServer_AudioRoute_BluetoothHFP;   ///< "client-BT-HPF", as the server spells it
TE_EXPORT const PLStringRef kTEAdServer_AudioRoute_USB;            ///< "client-USB"
TE_EXPORT const PLStringRef kTEAdServer_ClientState_Background;    ///< "client-background"
TE_EXPORT const PLStringRef kTEAdServer_ClientState_Foreground;    ///< "client-foreground"
TE_EXPORT const PLStringRef kTEAdServer_Motion_Walking;            ///< "client-walking"
TE_EXPORT const PLStringRef kTEAdServer_Motion_Running;            ///< "client-running"
TE_EXPORT const PLStringRef kTEAdServer_Motion_Driving;            ///< "client-driving"

/// Stands for a part of the location that is not known. It is 0.0, so a coordinate of exactly 0.0 is unknown.
TE_EXPORT const double kTEAdServer_LocationUnavailable;

// Notifications are posted to PLNotificationCenter from the library's threads. The text of each name and key
// is its own name.

/// TEAdServer_RequestedLocationAccuracy has a new answer.
TE_EXPORT const PLStringRef kTEAdServer_RequestedLocationAccuracyDidChangeNotification;

/// The current account's opt-in state differs from the device's setting. Its user info has the next two keys.
TE_EXPORT const PLStringRef kTETevraID_OptInStatusDidChangeNotification;
TE_EXPORT const PLStringRef kTETevraID_OptInStatusDidChange_TarnKey;         ///< The account, a string.
TE_EXPORT const PLStringRef kTETevraID_OptInStatusDidChange_OptInStatusKey;  ///< A boolean: true is opted in.

/// Kept for hosts that observe it; the library never posts it.
TE_EXPORT const PLStringRef kTEAdPolicyEngine_GatewayEnabledStationIDsDidChangeNotification;

#endif
