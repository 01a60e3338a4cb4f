#pragma once

#include "foundation/TECoreConfiguration.h"

/// A place, in degrees, and the radius of its uncertainty, in metres.
struct TELocation {
  double latitude = kTEAdServer_LocationUnavailable;
  double longitude = kTEAdServer_LocationUnavailable;
  double horizontalAccuracy = kTEAdServer_LocationUnavailable;

  bool isAvailable() const {
    return latitude != kTEAdServer_LocationUnavailable && longitude != kTEAdServer_LocationUnavailable;
  }
};

/// In metres, the short way round. An approximation, good for the size of a geofence.
double TELocationDistance(const TELocation& a, const TELocation& b);

/// The nearest point of a grid of `spacing` metres. Every location goes through this before it leaves the device.
/// One that is not available gives a result without any value.
TELocation TELocationCoarsenToGrid(const TELocation& location,
                                   double spacing = TEConfiguration().locationGridSpacing());

/// The device's position and motion at one moment: by default, as the host last gave them.
class TELocationRecord {
 public:
  /// How far ahead, in seconds, requests and geofences look.
  static constexpr double kPredictionInterval = 900.0;

  explicit TELocationRecord(const TEDeviceLocation& device = TEConfiguration().currentLocation.get())
      : device_(device) {}

  TELocation location() const { return {device_.latitude, device_.longitude, device_.horizontalAccuracy}; }

  /// Where the device will be if it keeps its speed and course. Without those, or without a position to start from,
  /// the same as `location`.
  TELocation predictedLocation(double seconds = kPredictionInterval) const;

 private:
  TEDeviceLocation device_;
};
