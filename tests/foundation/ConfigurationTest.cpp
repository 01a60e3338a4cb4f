/*
 * Checks how the configuration combines preferences, values set by the host and built-in defaults.
 * The first two tests write their preferences before they call TEConfiguration(), and the others
 * go through its setters. Unusable values must leave the default or the last good value in place.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPreferences.h"
#include "tests/support/Values.h"

namespace test {
namespace {

constinit const TEKey kGridSpacing{"kTEAdServerLocationGridSpacingDefault"};

TEST(Configuration, TakesItsPreferences) {
  TESetPreference(PLSTR("IgnoreVelmStatus"), true);
  TESetPreference(PLSTR("ForceRapidAdScheduling"), true);
  TESetPreference(PLSTR("LogFullMessages"), true);
  TESetPreference(PLSTR("AdServerURL"), "http://127.0.0.1/preferred");
  PLPreferencesSetValue(kGridSpacing, TEBoxed(500), kPLPreferencesAnyApplication);

  auto& configuration = TEConfiguration();
  EXPECT_TRUE(configuration.ignoreVelmStatus);
  EXPECT_TRUE(configuration.forceRapidAdScheduling);
  // The preference has the opposite sense: LogFullMessages switches abbreviation off.
  EXPECT_FALSE(configuration.abbreviateMessageDescriptions);
  EXPECT_EQ(configuration.locationGridSpacing(), 500);

  configuration.defaultAdServerURL.set(url("http://127.0.0.1/host"));
  EXPECT_EQ(text(configuration.defaultAdServerURL.get()), "http://127.0.0.1/host");
  // Clearing the host's URL uncovers the preference again, which was hidden and not overwritten.
  configuration.defaultAdServerURL.set(nullptr);
  EXPECT_EQ(text(configuration.defaultAdServerURL.get()), "http://127.0.0.1/preferred");
}

TEST(Configuration, IgnoresPreferencesThatItCannotUse) {
  for (const char* key : {"IgnoreVelmStatus", "ForceRapidAdScheduling", "LogFullMessages", "AdServerURL"}) {
    // A number is the wrong type for the switches as well as for the URL; 1 does not pass for
    // true.
    TESetPreference(string(key), 1);
  }
  PLPreferencesSetValue(kGridSpacing, TEBoxed(-1.0), kPLPreferencesAnyApplication);

  const auto& configuration = TEConfiguration();
  EXPECT_FALSE(configuration.ignoreVelmStatus);
  EXPECT_FALSE(configuration.forceRapidAdScheduling);
  EXPECT_TRUE(configuration.abbreviateMessageDescriptions);
  EXPECT_EQ(configuration.locationGridSpacing(), 3000);
  EXPECT_THAT(text(configuration.defaultAdServerURL.get()), testing::MatchesRegex("https://[^/]+/adserver"));
}

TEST(Configuration, KeepsOnlyAUsableGridSpacingForLaterLaunches) {
  // The usable value comes first, so that a bad one that was accepted would replace it and show.
  for (const double spacing : {250.0, 0.0, -5.0, HUGE_VAL, std::nan("")}) {
    TEConfiguration().setLocationGridSpacing(spacing);
  }
  EXPECT_EQ(TEConfiguration().locationGridSpacing(), 250);
  // Looks at the stored preference itself, since that is what a later launch reads.
  EXPECT_THAT(TEAdopt(PLPreferencesCopyValue(kGridSpacing, kPLPreferencesAnyApplication)), IsValue(250));
}

TEST(Configuration, NeverReadsAVelmTokenLifetimeBelowThreeMinutes) {
  auto& lifetime = TEConfiguration().velmTokenLifetime;
  lifetime.set(60);
  // The lower limit is 180 seconds: 60 is raised to it, while 600 passes unchanged.
  EXPECT_EQ(lifetime.get(), 180);
  lifetime.set(600);
  EXPECT_EQ(lifetime.get(), 600);
}

}  // namespace
}  // namespace test
