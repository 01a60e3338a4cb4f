#include <TevraCore/TEAdServer.h>
#include <TevraCore/TEAnalytics.h>

#include "adserver/events/TECoreAnalytics.h"
#include "adserver/events/TEEventQueue.h"
#include "foundation/TEPropertyList.h"

void TEAdServerEnableBatchedEvents() {
  TEDispatchAsyncMemberCall(TEEventQueue::sharedInstance(), &TEEventQueue::enableEventBatching);
}

void TEAdServerFlushEvents() {
  TEDispatchAsyncMemberCall(TEEventQueue::sharedInstance(), &TEEventQueue::flushStoredEvents);
}

void TEAdServerRequestManifest(PLURLRef serverURL, PLStringRef deviceModel, TEDataRequestCallback callback,
                               void* context) {
  TEDispatchAsyncMemberCall(TEEventQueue::sharedInstance(), &TEEventQueue::requestManifest, TECast<PLURLRef>(serverURL),
                            TEDeepCopy(deviceModel), _TEAdServer_DataRequestDetails{callback, context});
}

void TEAdServerReportNetworkRequestLatency(double seconds) {
  TEDispatchAsyncMemberCall(TECoreAnalytics::sharedInstance(), &TECoreAnalytics::reportLatency, seconds);
}

void TEAdServerReportNetworkRequestBandwidth(int32_t bytes, double seconds) {
  TEDispatchAsyncMemberCall(TECoreAnalytics::sharedInstance(), &TECoreAnalytics::reportBandwidth, bytes, seconds);
}

void TECoreAnalytics_ReportScalarMetricForClient(PLStringRef bundleID, PLStringRef metric, int32_t value) {
  TEDispatchAsyncMemberCall(TECoreAnalytics::sharedInstance(), &TECoreAnalytics::reportScalarMetric,
                            TEDeepCopy(bundleID), TEDeepCopy(metric), value);
}

void TECoreAnalytics_ReportDistributionMetricForClient(PLStringRef bundleID, PLStringRef metric, double sample) {
  TEDispatchAsyncMemberCall(TECoreAnalytics::sharedInstance(), &TECoreAnalytics::reportDistributionMetric,
                            TEDeepCopy(bundleID), TEDeepCopy(metric), sample);
}
