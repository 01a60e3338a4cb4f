#pragma once

#include "foundation/TEValues.h"

inline constinit const TEKey kTEPreferencesDomain{"tevrakit.kolvo"};

/// A value of the library's own preferences domain, or null.
inline TEValue TECopyPreference(PLStringRef key) {
  return TEAdopt(PLPreferencesCopyValue(key, kTEPreferencesDomain));
}

/// Whether the preference is the boolean true. A value of another type is ignored.
inline bool TEPreferenceIsTrue(PLStringRef key) {
  return TECopyPreference(key).get() == kPLBooleanTrue;
}

/// Null removes the preference.
inline void TESetPreference(PLStringRef key, const TEBoxed& value) {
  PLPreferencesSetValue(key, value, kTEPreferencesDomain);
}
