/// The user's locale. The conventions are in Plinth.h.
#ifndef TEVRA_PLATFORM_PLLOCALE_H
#define TEVRA_PLATFORM_PLLOCALE_H

#include <TevraPlatform/PLBase.h>

PL_BEGIN_DECLS

/// The language and region that the environment names in LC_ALL, LC_MESSAGES or LANG, such as "de_CH";
/// "C" when it names none.
PL_EXPORT PLStringRef PLLocaleCopyCurrentIdentifier(void);

PL_END_DECLS

#endif
