/// Errors: a domain, a code and a dictionary of details. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLERROR_H
#define TEVRA_PLATFORM_PLERROR_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

/// User-info keys of the text that says what went wrong.
PL_EXPORT const PLStringRef kPLErrorDescriptionKey;
PL_EXPORT const PLStringRef kPLErrorLocalizedDescriptionKey;

PL_EXPORT PLTypeID PLErrorGetTypeID(void);

/// `userInfo` is copied, and may be NULL.
PL_EXPORT PLErrorRef PLErrorCreate(PLStringRef domain, PLIndex code, PLDictionaryRef userInfo);
PL_EXPORT PLStringRef PLErrorGetDomain(PLErrorRef error);
PL_EXPORT PLIndex PLErrorGetCode(PLErrorRef error);

/// Empty when the error was made without one.
PL_EXPORT PLDictionaryRef PLErrorGetUserInfo(PLErrorRef error);

/// The localized description, else the description, else a text made of the domain and the code.
PL_EXPORT PLStringRef PLErrorCopyDescription(PLErrorRef error);

PL_END_DECLS

#endif
