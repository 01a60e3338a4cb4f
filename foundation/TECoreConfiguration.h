#pragma once

#include <TevraCore/TEConstants.h>

#include "foundation/TELockedValue.h"
#include "foundation/TESingleton.h"

/// The device's whereabouts as the host last gave them, in degrees, metres and seconds.
struct TEDeviceLocation {
  double latitude = kTEAdServer_LocationUnavailable;
  double longitude = kTEAdServer_LocationUnavailable;
  double altitude = kTEAdServer_LocationUnavailable;
  double speed = kTEAdServer_LocationUnavailable;
  double course = kTEAdServer_LocationUnavailable;
  double horizontalAccuracy = kTEAdServer_LocationUnavailable;
};

/// The host's settings and callbacks, and the few values that the library's components share.
/// Any thread may read or write any of them. Writing has no side effect, and no two are read as one.
class TECoreConfiguration final : public TESingleton<TECoreConfiguration> {
 public:
  // The host's callbacks.
  TECallbackHolder<void(int32_t token, PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                        int32_t creativeType, PLMutableDictionaryRef headers, PLMutableDictionaryRef properties)>
      requestConstructionCallback;
  TECallbackHolder<void(int32_t token, PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                        int32_t creativeType, PLDictionaryRef ad)>
      adValidationCallback;
  TECallbackHolder<void(int32_t requestNumber, PLURLRef serverURL, PLErrorRef error, double latency, double duration,
                        int32_t responseBytes)>
      requestCompleteCallback;
  TECallbackHolder<void(int32_t token, PLStringRef bagKey, PLDataRef body, PLDictionaryRef headers)>
      dorranRequestCallback;
  TECallbackHolder<void(PLStringRef key, PLDataRef data)> secureStoreCallback;
  TECallbackHolder<PLDataRef(PLStringRef key)> secureCopyCallback;
  TECallbackHolder<bool()> deviceOptedOutCallback;
  TELockedValue<PLStringRef (*)(PLStringRef generatedTevraID)> tevraIDCompositionCallback;

  // The user and the device.
  TELockedValue<TEString> currentTarn;
  TELockedValue<TEString> storefront;
  TELockedValue<TEString> deviceIdentifier;
  TELockedValue<TEString> advertisingIdentifier;
  TELockedValue<TEString> deviceModel;
  TELockedValue<TEString> operatingSystemDescription;
  TELockedValue<TEString> osVersionAndBuild;
  TELockedValue<int32_t> connectionType;
  TELockedValue<TEDeviceLocation> currentLocation;

  /// Never reads as null: until the host sets one it is the preference "AdServerURL", or else the built-in URL.
  /// A read that would make that URL while memory runs out throws std::bad_alloc.
  TELockedValue<TEURL> defaultAdServerURL{nullptr, orFallbackURL};

  // Intervals, in seconds.
  static constexpr double kDefaultMaxSecondsBetweenReports = 270.0;
  static constexpr double kDefaultSegmentRefreshInterval = 86400.0;
  TELockedValue<double> maxSecondsBetweenReports{kDefaultMaxSecondsBetweenReports};
  TELockedValue<double> segmentRefreshInterval{kDefaultSegmentRefreshInterval};
  TELockedValue<double> heartbeatLifetime{1200.0};
  TELockedValue<double> velmTokenLifetime{1800.0, clampMinimumInterval};
  TELockedValue<double> backoffGain{30.0};

  TELockedValue<double> requestedLocationAccuracy{3000.0};  ///< In metres.
  TELockedValue<PLAbsoluteTime> lastNetworkActivity;
  TELockedValue<bool> policyEngineHasActiveClient;
  TELockedValue<bool> resetRecordsOnNextLoad;

  // Preferences, as they stood when the library was first used.
  const bool ignoreVelmStatus;
  const bool forceRapidAdScheduling;
  const bool abbreviateMessageDescriptions;

  /// The size, in metres, of the grid to which locations are coarsened before they leave the device.
  double locationGridSpacing() const { return locationGridSpacing_.get(); }

  /// Also keeps it for later launches. A spacing that is not finite and positive is ignored.
  void setLocationGridSpacing(double spacing);

 private:
  friend TESingleton;

  TECoreConfiguration();

  static double clampMinimumInterval(double seconds);
  static TEURL orFallbackURL(TEURL stored);

  TELockedValue<double> locationGridSpacing_{3000.0};
};

inline TECoreConfiguration& TEConfiguration() {
  return TECoreConfiguration::sharedInstance();
}
