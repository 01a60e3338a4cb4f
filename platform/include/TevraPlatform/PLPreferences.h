/// The user's preferences: one property-list file for each domain, "<domain>.plist" in $XDG_CONFIG_HOME
/// (by default ~/.config). A domain with a "/" in it is refused. Any thread. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLPREFERENCES_H
#define TEVRA_PLATFORM_PLPREFERENCES_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

/// The domain that all applications share.
PL_EXPORT const PLStringRef kPLPreferencesAnyApplication;

/// NULL when the key has no value, or the domain's file is missing or damaged.
PL_EXPORT PLTypeRef PLPreferencesCopyValue(PLStringRef key, PLStringRef domain);

/// Stores a property list, or removes the key when `value` is NULL, and writes the domain's file at once.
/// False when that fails.
PL_EXPORT bool PLPreferencesSetValue(PLStringRef key, PLTypeRef value, PLStringRef domain);

PL_END_DECLS

#endif
