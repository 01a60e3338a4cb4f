/// Aggregate metrics: figures that the library adds up and sends to the default ad server in one report, when it
/// flushes its events and at most once a minute. What is not yet reported when the process ends is lost.
/// The conventions on ownership, threads and NULL are in TEBase.h.
#ifndef TEVRA_CORE_TEANALYTICS_H
#define TEVRA_CORE_TEANALYTICS_H

#include <TevraCore/TEBase.h>

/// Adds `value`, which may be negative, to a counter. `bundleID` may be NULL, for a metric of no client.
TE_EXPORT void TECoreAnalytics_ReportScalarMetricForClient(PLStringRef bundleID, PLStringRef metric, int32_t value);

/// Adds a sample to a distribution, of which the server learns the count, the average and the standard deviation.
/// A sample that is not finite is ignored. `bundleID` may be NULL.
TE_EXPORT void TECoreAnalytics_ReportDistributionMetricForClient(PLStringRef bundleID, PLStringRef metric,
                                                                 double sample);

#endif
