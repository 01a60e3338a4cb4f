#include "services/upcalls.h"

#include "foundation/TEDispatch.h"

namespace upcalls {

void lookUpAuditToken(PLStringRef, std::function<void(PLTypeRef)> then) {
  TEDispatchAsyncFunction(*GetSharedWorkQueue("tevrakit.adserver", TEWorkQueueKind::Serial),
                          [then = std::move(then)] { then(nullptr); });
}

void flushEvents() {}

void reportExchange(double, double, int32_t) {}

void reportScalarMetric(PLStringRef, int32_t) {}

void reportDistributionMetric(PLStringRef, double) {}

}  // namespace upcalls
