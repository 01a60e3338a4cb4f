// Whether an ad suits the tags of a request and the place of the device.
#include <algorithm>
#include <limits>

#include "adserver/impression/TEAdData.h"
#include "adserver/targeting/TELocation.h"
#include "adserver/targeting/TETagContext.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

/// In metres. A smaller fence is widened to this, because a position is seldom known better.
constexpr double kMinimumGeofenceRadius = 100.0;

// False for an empty array, so an ad without exclude tags is excluded by nothing.
bool containsAny(const TEMutableSet& set, const TEArray& tags) {
  return std::ranges::any_of(tags, [&](PLTypeRef tag) { return set.contains(tag); });
}

// A missing radius reads as 0, which encloses widens to the minimum and smallestGeofenceRadius
// passes over.
double radiusOf(const TEDictionary& geofence) {
  return geofence.number(keys::radius).value_or(0.0);
}

// A fence of 50 metres encloses a device 80 metres from its centre, since the larger of 50 and 100
// applies. A fence of 500 keeps its own radius.
bool encloses(const TEDictionary& geofence, const TELocation& location) {
  const TELocation centre{.latitude = geofence.number(keys::latitude).value_or(0.0),
                          .longitude = geofence.number(keys::longitude).value_or(0.0)};
  return TELocationDistance(centre, location) <= std::max(radiusOf(geofence), kMinimumGeofenceRadius);
}

// An ad without fences suits any place, even when the location is unknown. An ad with fences needs
// a known location inside at least one of them.
bool matchesLocation(const TEDictionary& ad, const TELocation& location) {
  const TEArray geofences = ad.array(keys::geofences);
  if (geofences.empty()) return true;
  return location.isAvailable() && std::ranges::any_of(geofences, [&](PLTypeRef geofence) {
           return encloses(TEDictionary::from(geofence), location);
         });
}

}  // namespace

// One excluded tag outweighs all matches. Every clause must then be met, by any one of its tags:
// clauses {a, b} and {c} are met by the tags b and c, but not by a and b.
bool TEAdData::matchesTagContext(TETagContext& context) const {
  const TEMutableSet& present = context.tagSet();
  if (!ad_ || containsAny(present, ad_.array(keys::excludeTag))) return false;
  return std::ranges::all_of(ad_.array(keys::matchTagClause), [&](PLTypeRef clause) {
    const TEArray wanted = TEDictionary::from(clause).array(keys::tags);
    return wanted.empty() || containsAny(present, wanted);
  });
}

// The test of the dictionary is needed: a null ad has no geofences and would otherwise match
// everywhere.
bool TEAdData::matchesCurrentLocation() const {
  return ad_ && matchesLocation(ad_, TELocationRecord().location());
}

bool TEAdData::matchesPredictedLocation() const {
  return ad_ && matchesLocation(ad_, TELocationRecord().predictedLocation());
}

// Uses the radii as sent, not widened to the minimum. Fences of 50 and 300 metres give 50, and
// fences that all lack a positive radius give infinity.
double TEAdData::smallestGeofenceRadius() const {
  double smallest = std::numeric_limits<double>::infinity();
  for (const PLTypeRef geofence : ad_.array(keys::geofences)) {
    if (const double radius = radiusOf(TEDictionary::from(geofence)); radius > 0.0) {
      smallest = std::min(smallest, radius);
    }
  }
  return smallest;
}
