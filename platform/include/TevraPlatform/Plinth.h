/// Plinth: the reference-counted values that a host and TevraCore hand to each other.
///
/// Ownership. A function with Create or Copy in its name returns a reference that the caller gives back
/// with PLRelease. Every other result is borrowed. Containers retain what they hold.
///
/// Threads. Retain and release from any thread. An object may be read by many threads at once; a mutable
/// one must not be used by another thread while it is being changed.
///
/// NULL. Every function accepts NULL, or an object of the wrong type, and then changes nothing and answers
/// NULL, 0 or false. Changing an immutable object is ignored too. Out-parameters may be NULL.
#ifndef TEVRA_PLATFORM_PLINTH_H
#define TEVRA_PLATFORM_PLINTH_H

#include <TevraPlatform/PLBase.h>
#include <TevraPlatform/PLCollections.h>
#include <TevraPlatform/PLData.h>
#include <TevraPlatform/PLError.h>
#include <TevraPlatform/PLLocale.h>
#include <TevraPlatform/PLNotificationCenter.h>
#include <TevraPlatform/PLNumber.h>
#include <TevraPlatform/PLPreferences.h>
#include <TevraPlatform/PLPropertyList.h>
#include <TevraPlatform/PLRunLoop.h>
#include <TevraPlatform/PLString.h>
#include <TevraPlatform/PLTime.h>
#include <TevraPlatform/PLURL.h>
#include <TevraPlatform/PLUUID.h>

#endif
