/*
 * Finds the user's locale in the environment, taking the first of three variables that names one,
 * and falls back to "C".
 */
#include <TevraPlatform/PLLocale.h>
#include <TevraPlatform/PLString.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

PLStringRef PLLocaleCopyCurrentIdentifier() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* name = std::getenv(variable);
    // An encoding or a modifier may follow, as in "de_CH.UTF-8@euro".
    const auto length = static_cast<PLIndex>(name ? std::strcspn(name, ".@") : 0);
    if (length == 0) continue;
    // A name that cannot become a string is passed over in favour of the next variable.
    if (const PLStringRef identifier = PLStringCreateWithBytes(name, length)) return identifier;
  }
  return PLSTR("C");
}
