/*
 * Measures distances, rounds places to a grid and projects a moving device ahead, all on a sphere
 * and with degrees at the interface. Angles become radians only for the trigonometry, and
 * distances in metres become angles through the Earth's radius.
 */
#include "adserver/targeting/TELocation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kEarthRadius = 6371000.0;
constexpr double kFullCircle = 360.0;

// Short of the last digits of 2π. The grid is built on this value, and more digits would move its lines.
constexpr double kTwoPi = 6.28318530717958;
constexpr double kRadiansPerDegree = kTwoPi / kFullCircle;
constexpr double kEquatorLength = kTwoPi * kEarthRadius;

/// The nearest multiple of `step`; from halfway, the one farther from zero.
double snap(double coordinate, double step) {
  // With a step of 5, 7 is shifted to 9.5 and loses the remainder 4.5, which gives 5; -7.5 is
  // shifted to -10 and stays there.
  const double shifted = coordinate + std::copysign(step / 2, coordinate);
  return shifted - std::fmod(shifted, step);
}

}  // namespace

double TELocationDistance(const TELocation& a, const TELocation& b) {
  const double meanLatitude = (a.latitude + b.latitude) / 2 * kRadiansPerDegree;
  // The remainder takes the short way across the date line: from 179 to -179 the difference of
  // -358 becomes 2.
  const double east = std::remainder(b.longitude - a.longitude, kFullCircle) * std::cos(meanLatitude);
  const double north = b.latitude - a.latitude;
  return kEarthRadius * kRadiansPerDegree * std::hypot(east, north);
}

TELocation TELocationCoarsenToGrid(const TELocation& location, double spacing) {
  if (!location.isAvailable()) return {};
  // The spacing in degrees of longitude at this latitude, used for both axes. At 60 degrees it is
  // twice that at the equator.
  const double step = spacing * kFullCircle / (kEquatorLength * std::cos(location.latitude * kTwoPi / kFullCircle));
  return {.latitude = std::clamp(snap(location.latitude, step), -90.0, 90.0),
          .longitude = std::clamp(snap(location.longitude, step), -180.0, 180.0),
          .horizontalAccuracy = std::max(spacing, location.horizontalAccuracy)};
}

TELocation TELocationRecord::predictedLocation(double seconds) const {
  const double arc = seconds * device_.speed / kEarthRadius;
  // A speed that is negative or not a number fails the first comparison.
  const bool isMoving = device_.speed > 0 && std::isfinite(arc) && device_.course != kTEAdServer_LocationUnavailable;
  if (!isMoving || !location().isAvailable()) return location();

  const double from = device_.latitude * kRadiansPerDegree;
  const double course = device_.course * kRadiansPerDegree;
  const double sine = std::sin(from) * std::cos(arc) + std::cos(from) * std::sin(arc) * std::cos(course);
  // Rounding can carry the sine just past 1, where asin gives no number.
  const double to = std::asin(std::clamp(sine, -1.0, 1.0));
  const double east =
      std::atan2(std::sin(course) * std::sin(arc) * std::cos(from), std::cos(arc) - std::sin(from) * std::sin(to));
  return {.latitude = to / kRadiansPerDegree,
          .longitude = device_.longitude + east / kRadiansPerDegree,
          .horizontalAccuracy = device_.horizontalAccuracy};
}
