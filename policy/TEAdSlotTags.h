#pragma once

#include "adserver/targeting/TETagContext.h"
#include "policy/TEAdSlotDescriptor.h"

/// The quarter of the local hour in which `time` lies.
const char* TEAdSlotQuarterHourTag(PLAbsoluteTime time);

/// The tags that a slot's ads must match: those of the client, the station, the two songs, the server and the moment.
/// Waits for the ad server's queue and for the accounts' queue.
TERef<TETagContext> TEAdSlotBuildTagContext(PLStringRef bundleID, const TEAdSlotDescriptor& slot,
                                            const TEArray& serverTags);
