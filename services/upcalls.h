// All that this folder asks of the folders above it, which define these functions.
//
// Each may be called from any thread or queue, the one that does the work included, and only posts that work.
#pragma once

#include <functional>

#include "foundation/TEPLRetainedPointer.h"

namespace upcalls {

// Defined in adserver/.

/// Calls `then` on the ad server's queue with the client's audit token, or with null when it has none.
void lookUpAuditToken(PLStringRef bundleID, std::function<void(PLTypeRef auditToken)> then);

/// Sends the analytics events that were waiting for other traffic.
void flushEvents();

/// Adds one answered exchange to the latency and bandwidth statistics. Times are in seconds.
void reportExchange(double latency, double duration, int32_t responseBytes);

/// Aggregate metrics that belong to no client.
void reportScalarMetric(PLStringRef name, int32_t value);
void reportDistributionMetric(PLStringRef name, double sample);

// Defined in identity/.

/// Renews those of the current account's velm and heartbeat tokens that are due.
void refreshTokensForCurrentAccount();

}  // namespace upcalls
