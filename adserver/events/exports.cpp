#include <TevraCore/TEAdServer.h>
#include <TevraCore/TEAnalytics.h>

#include "adserver/events/TECoreAnalytics.h"
#include "adserver/events/TEEventQueue.h"
#include "foundation/TEPropertyList.h"

void TEAdServerEnableBatchedEvents() try {
  TEDispatchAsyncMemberCall(TEEventQueue::sharedInstance(), &TEEventQueue::enableEventBatching);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerFlushEvents() try {
  TEDispatchAsyncMemberCall(TEEventQueue::sharedInstance(), &TEEventQueue::flushStoredEvents);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerRequestManifest(PLURLRef serverURL, PLStringRef deviceModel, TEDataRequestCallback callback,
                               void* context) try {
  TEDispatchAsyncMemberCall(TEEventQueue::sharedInstance(), &TEEventQueue::requestManifest, TECast<PLURLRef>(serverURL),
                            TEDeepCopy(deviceModel), _TEAdServer_DataRequestDetails{callback, context});
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerReportNetworkRequestLatency(double seconds) try {
  TEDispatchAsyncMemberCall(TECoreAnalytics::sharedInstance(), &TECoreAnalytics::reportLatency, seconds);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerReportNetworkRequestBandwidth(int32_t bytes, double seconds) try {
  TEDispatchAsyncMemberCall(TECoreAnalytics::sharedInstance(), &TECoreAnalytics::reportBandwidth, bytes, seconds);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TECoreAnalytics_ReportScalarMetricForClient(PLStringRef bundleID, PLStringRef metric, int32_t value) try {
  TEDispatchAsyncMemberCall(TECoreAnalytics::sharedInstance(), &TECoreAnalytics::reportScalarMetric,
                            TEDeepCopy(bundleID), TEDeepCopy(metric), value);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TECoreAnalytics_ReportDistributionMetricForClient(PLStringRef bundleID, PLStringRef metric, double sample) try {
  TEDispatchAsyncMemberCall(TECoreAnalytics::sharedInstance(), &TECoreAnalytics::reportDistributionMetric,
                            TEDeepCopy(bundleID), TEDeepCopy(metric), sample);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}
