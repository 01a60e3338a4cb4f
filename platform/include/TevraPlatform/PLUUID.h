/// Random identifiers. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLUUID_H
#define TEVRA_PLATFORM_PLUUID_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

/// A new version 4 UUID.
PL_EXPORT PLUUIDRef PLUUIDCreate(void);

/// 36 characters: upper-case hexadecimal groups of 8, 4, 4, 4 and 12 digits, joined by hyphens.
PL_EXPORT PLStringRef PLUUIDCreateString(PLUUIDRef uuid);

PL_END_DECLS

#endif
