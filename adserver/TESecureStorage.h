// The host's secure storage. Any thread; its callbacks run on the caller's.
#pragma once

#include "foundation/TEPLRetainedPointer.h"

/// Null data removes the item. Without the host's storage nothing is kept: secrets do not go into the preferences.
void TEAdServerSetSecureDataForKey(PLStringRef key, PLDataRef data);

/// Without the host's storage, what an earlier version left in the preferences.
TEData TEAdServerCopySecureDataForKey(PLStringRef key);
