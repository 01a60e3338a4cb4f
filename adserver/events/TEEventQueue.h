#pragma once

#include <TevraCore/TEProtocol.h>

#include "adserver/TEAdServer.h"

/// Queues a report for the server, from any thread. The dictionaries must not change afterwards. Null stands for the
/// default server, the library's own bundle identifier and the default headers.
void TEAdServerEnqueueEventRequest(PLURLRef serverURL, PLStringRef bundleID, TEProtocolRequestType type,
                                   PLDictionaryRef request, PLDictionaryRef headers);

/// Sends the library's reports to the server: when the server is ready for them, ten at a time, three times at most,
/// and across launches. Everything runs on the ad server's queue.
class TEEventQueue final : public TESingleton<TEEventQueue>, public TEAdServerDispatchTarget {
 public:
  /// TEAdServerEnqueueEventRequest for callers that are on the queue. `request` is copied at once.
  void enqueueEventRequest(PLURLRef serverURL, PLStringRef bundleID, TEProtocolRequestType type,
                           PLDictionaryRef request, PLDictionaryRef headers = nullptr);

  /// Sends what batching holds back, together with the aggregate metrics if they are due.
  void flushStoredEvents();
};
