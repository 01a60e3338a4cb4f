// All that this folder asks of the ad server, which defines these functions. None waits for the ad server's queue.
#pragma once

#include <TevraCore/TEProtocol.h>

#include "foundation/TEPLRetainedPointer.h"

namespace upcalls {

/// Posts an analytics event for the default ad server. `bundleID` may be null, and `request` must not change
/// afterwards.
void enqueueEventRequest(PLStringRef bundleID, TEProtocolRequestType type, PLDictionaryRef request);

/// The host's secure storage, which these call on the caller's thread. Null data removes the item.
void setSecureDataForKey(PLStringRef key, PLDataRef data);
TEData copySecureDataForKey(PLStringRef key);

}  // namespace upcalls
