/*
 * Defines the constants that a host shares with the library, and C functions through which it sets
 * the log and assert callbacks and records power events. The two setters pass their arguments
 * straight on. The power log call gathers its variable arguments in a dictionary before it hands
 * them over with the event's name.
 */
#include <TevraCore/TEConstants.h>
#include <TevraCore/TELogging.h>

#include <cstdarg>

#include "foundation/TELog.h"

// In C++ a const at namespace scope is local to its file unless an earlier declaration says
// extern, so these depend on being declared in a header included above.
const PLStringRef kTEAdServer_VanletEnabledTag = PLStringMakeConstant("client-brask-enabled");
const PLStringRef kTEAdServer_AudioRoute_Headphones = PLStringMakeConstant("client-headphones");
const PLStringRef kTEAdServer_AudioRoute_Speaker = PLStringMakeConstant("client-speaker");
const PLStringRef kTEAdServer_AudioRoute_CarAudio = PLStringMakeConstant("client-caraudio");
const PLStringRef kTEAdServer_AudioRoute_Bluetooth = PLStringMakeConstant("client-BT");
const PLStringRef kTEAdServer_AudioRoute_BluetoothLE = PLStringMakeConstant("client-BT-le");
const PLStringRef kTEAdServer_AudioRoute_BluetoothA2DP = PLStringMakeConstant("client-BT-A2DP");
const PLStringRef kTEAdServer_AudioRoute_BluetoothHFP = PLStringMakeConstant("client-BT-HPF");
const PLStringRef kTEAdServer_AudioRoute_USB = PLStringMakeConstant("client-USB");
const PLStringRef kTEAdServer_ClientState_Background = PLStringMakeConstant("client-background");
const PLStringRef kTEAdServer_ClientState_Foreground = PLStringMakeConstant("client-foreground");
const PLStringRef kTEAdServer_Motion_Walking = PLStringMakeConstant("client-walking");
const PLStringRef kTEAdServer_Motion_Running = PLStringMakeConstant("client-running");
const PLStringRef kTEAdServer_Motion_Driving = PLStringMakeConstant("client-driving");

const double kTEAdServer_LocationUnavailable = 0.0;

// From here on the value of each constant is its own name, unlike the tags above.
const PLStringRef kTEAdServer_RequestedLocationAccuracyDidChangeNotification =
    PLStringMakeConstant("kTEAdServer_RequestedLocationAccuracyDidChangeNotification");
const PLStringRef kTETevraID_OptInStatusDidChangeNotification =
    PLStringMakeConstant("kTETevraID_OptInStatusDidChangeNotification");
const PLStringRef kTETevraID_OptInStatusDidChange_TarnKey =
    PLStringMakeConstant("kTETevraID_OptInStatusDidChange_TarnKey");
const PLStringRef kTETevraID_OptInStatusDidChange_OptInStatusKey =
    PLStringMakeConstant("kTETevraID_OptInStatusDidChange_OptInStatusKey");
const PLStringRef kTEAdPolicyEngine_GatewayEnabledStationIDsDidChangeNotification =
    PLStringMakeConstant("kTEAdPolicyEngine_GatewayEnabledStationIDsDidChangeNotification");

void TEAdServerSetLoggingCallback(TELoggingCallback callback, void* context) {
  TESetLoggingCallback(callback, context);
}

void TEAdServerSetAssertCallback(TELoggingCallback callback, void* context) {
  TESetAssertCallback(callback, context);
}

// The value comes before its key in each pair, and a NULL in place of a value ends the list:
// (name, a, k1, b, k2, NULL) records a under k1 and b under k2. Without that NULL, va_arg would
// read beyond the arguments. The try block spans the whole body, so running out of memory is
// reported and does not reach the caller as an exception.
void TEPowerLogWithObjectsAndKeys(PLStringRef eventName, ...) try {
  // The name is checked first, so a NULL one is reported even while logging is off. With logging
  // off, no argument is read and no dictionary is built.
  if (!TEAssert(eventName, "In %s, eventName may not be NULL", __func__) || !TEIsLogging()) return;
  const TEMutableDictionary details = TEPLDictionaryCreateMutable();
  va_list arguments;
  va_start(arguments, eventName);
  while (const PLTypeRef object = va_arg(arguments, PLTypeRef)) {
    const PLTypeRef key = va_arg(arguments, PLTypeRef);
    // The NULL may be the end of the list, behind which nothing must be read.
    if (!TEAssert(key, "In %s, key may not be NULL", __func__)) break;
    details.set(key, object);
  }
  va_end(arguments);
  TEPowerLogRecord(eventName, details);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}
