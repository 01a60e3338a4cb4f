#include <TevraCore/TEAdServer.h>
#include <gmock/gmock.h>

#include <cmath>

#include "adserver/targeting/TELocation.h"

namespace test {
namespace {

using namespace testing;

auto IsAt(double latitude, double longitude, double accuracy) {
  return FieldsAre(DoubleNear(latitude, 1e-5), DoubleNear(longitude, 1e-5), accuracy);
}

TEST(Location, MeasuresDistanceTheShortWayRound) {
  const struct {
    TELocation a, b;
    double metres;
  } cases[] = {
      {{45, 10}, {45, 10}, 0},
      {{45, 10}, {45.01, 10}, 1112},
      {{60, 10}, {60, 10.02}, 1112},
      {{60, 179.99}, {60, -179.99}, 1112},
  };
  for (const auto& [a, b, metres] : cases) {
    EXPECT_NEAR(TELocationDistance(a, b), metres, 0.1);
    EXPECT_NEAR(TELocationDistance(b, a), metres, 0.1);
  }
}

TEST(Location, SnapsToAGridThatWidensWithLatitude) {
  // 3000 m are 0.038155 degrees of longitude at 45 degrees, and 0.053959 at 60.
  EXPECT_THAT(TELocationCoarsenToGrid({45, 10, 5}, 3000), IsAt(44.98473, 9.99661, 3000));
  EXPECT_THAT(TELocationCoarsenToGrid({-60, -10.01, 5000}, 3000), IsAt(-60.00274, -10.03643, 5000));
  EXPECT_THAT(TELocationCoarsenToGrid({45, 180, 5}, 3000), IsAt(44.98473, 180, 3000));
  EXPECT_THAT(TELocationCoarsenToGrid({0, 10, 5}, 3000), IsAt(0, 0, 0));
  EXPECT_THAT(TELocationCoarsenToGrid({45, 0, 5}, 3000), IsAt(0, 0, 0));
}

TEST(Location, PredictsOnlyFromASpeedAndACourse) {
  const auto predicted = [](double speed, double course) {
    TEAdServer_SetCurrentLocation(45, 10, 0, speed, course, 20);
    return TELocationRecord().predictedLocation();
  };
  EXPECT_THAT(predicted(10, 180), IsAt(44.91906, 10, 20));
  EXPECT_THAT(predicted(10, 90), IsAt(44.99994, 10.11446, 20));
  for (const auto& [speed, course] : {std::pair(10.0, 0.0), {0, 90}, {-1, 90}, {INFINITY, 90}, {10, 400}}) {
    EXPECT_THAT(predicted(speed, course), IsAt(45, 10, 20)) << speed << ", " << course;
  }
}

TEST(Location, PredictsNoPositionForAMovingDeviceWhosePositionIsUnknown) {
  TEAdServer_SetCurrentLocation(kTEAdServer_LocationUnavailable, kTEAdServer_LocationUnavailable, 0, 30, 45, 20);
  EXPECT_FALSE(TELocationRecord().predictedLocation().isAvailable());
}

TEST(Location, TakesValuesOutOfRangeAsUnavailable) {
  TEAdServer_SetCurrentLocation(91, 10, 7, 5, 400, -3);
  EXPECT_THAT(TEConfiguration().currentLocation.get(), FieldsAre(0, 10, 7, 5, 0, 0));
  TEAdServer_SetCurrentLocation(90, -180, 7, 5, 360, 3);
  EXPECT_THAT(TEConfiguration().currentLocation.get(), FieldsAre(90, -180, 7, 5, 360, 3));
  TEAdServer_SetCurrentLocation(NAN, NAN, 7, 5, NAN, NAN);
  EXPECT_THAT(TEConfiguration().currentLocation.get(), FieldsAre(0, 0, 7, 5, 0, 0));
}

}  // namespace
}  // namespace test
