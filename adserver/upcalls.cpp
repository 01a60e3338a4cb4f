/*
 * Passes calls on to the ad server's functions and analytics. The audit token look-up and the
 * exchange report are posted to the ad server's queue and return at once; the others call their
 * function directly on the caller's thread, with null for the client where it takes one.
 */
#include "services/upcalls.h"

#include <TevraCore/TEAdServer.h>
#include <TevraCore/TEAnalytics.h>

#include "adserver/TEAdServerClient.h"
#include "adserver/TESecureStorage.h"
#include "adserver/events/TECoreAnalytics.h"
#include "adserver/events/TEEventQueue.h"
#include "identity/upcalls.h"

namespace upcalls {

void lookUpAuditToken(PLStringRef bundleID, std::function<void(PLTypeRef)> then) {
  // The TEString holds the bundle ID for the block, which may run after the caller has returned.
  // `then` is called on the ad server's queue, not on the caller's thread.
  TEDispatchAsyncFunction(TEAdServerQueue(), [bundleID = TEString(bundleID), then = std::move(then)] {
    then(TEAdServerClient::auditTokenForBundleID(bundleID));
  });
}

void flushEvents() {
  TEAdServerFlushEvents();
}

void reportExchange(double latency, double duration, int32_t responseBytes) {
  // The capture calls sharedInstance() on the caller's thread; just the two reports run on the
  // queue.
  TEDispatchAsyncFunction(TEAdServerQueue(), [=, &analytics = TECoreAnalytics::sharedInstance()] {
    analytics.reportLatency(latency);
    analytics.reportBandwidth(responseBytes, duration);
  });
}

void reportScalarMetric(PLStringRef name, int32_t value) {
  TECoreAnalytics_ReportScalarMetricForClient(nullptr, name, value);
}

void reportDistributionMetric(PLStringRef name, double sample) {
  TECoreAnalytics_ReportDistributionMetricForClient(nullptr, name, sample);
}

void enqueueEventRequest(PLStringRef bundleID, TEProtocolRequestType type, PLDictionaryRef request) {
  TEAdServerEnqueueEventRequest(nullptr, bundleID, type, request, nullptr);
}

void setSecureDataForKey(PLStringRef key, PLDataRef data) {
  TEAdServerSetSecureDataForKey(key, data);
}

TEData copySecureDataForKey(PLStringRef key) {
  return TEAdServerCopySecureDataForKey(key);
}

}  // namespace upcalls
