#include "foundation/TECoreConfiguration.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/TEPreferences.h"

namespace {

constinit const TEKey kGridSpacingPreference{"kTEAdServerLocationGridSpacingDefault"};

bool isUsableGridSpacing(double spacing) {
  return std::isfinite(spacing) && spacing > 0;
}

TEURL makeFallbackURL() {
  const TEValue preference = TECopyPreference(PLSTR("AdServerURL"));
  if (TEURL preferred = TEAdopt(PLURLCreateWithString(TECast<PLStringRef>(preference)))) return preferred;
  return TEStdStringToPLURL("https://" TEVRA_DEFAULT_AD_SERVER_HOST "/adserver");
}

}  // namespace

TECoreConfiguration::TECoreConfiguration()
    : ignoreVelmStatus(TEPreferenceIsTrue(PLSTR("IgnoreVelmStatus"))),
      forceRapidAdScheduling(TEPreferenceIsTrue(PLSTR("ForceRapidAdScheduling"))),
      abbreviateMessageDescriptions(!TEPreferenceIsTrue(PLSTR("LogFullMessages"))) {
  const TEValue stored = TEAdopt(PLPreferencesCopyValue(kGridSpacingPreference, kPLPreferencesAnyApplication));
  const double spacing = TEPLNumberGetDouble(stored).value_or(0.0);
  if (isUsableGridSpacing(spacing)) locationGridSpacing_.set(spacing);
}

void TECoreConfiguration::setLocationGridSpacing(double spacing) {
  if (!isUsableGridSpacing(spacing) || locationGridSpacing_.exchange(spacing) == spacing) return;
  PLPreferencesSetValue(kGridSpacingPreference, TEBoxed(spacing), kPLPreferencesAnyApplication);
}

double TECoreConfiguration::clampMinimumInterval(double seconds) {
  constexpr double kMinimumInterval = 180.0;
  return std::max(seconds, kMinimumInterval);
}

TEURL TECoreConfiguration::orFallbackURL(TEURL stored) {
  if (stored) return stored;
  // Nothing but a lack of memory can stop it being made. Thrown, that leaves the URL to the next read, where a
  // null would have stayed for good.
  static const PLURLRef fallback = [] {
    if (TEURL url = makeFallbackURL()) return url.detach();
    throw std::bad_alloc();
  }();
  return fallback;
}
