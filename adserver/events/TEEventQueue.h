#pragma once

#include <TevraCore/TEProtocol.h>

#include <map>

#include "adserver/TEAdServer.h"
#include "adserver/events/TEDataRequestDetails.h"
#include "adserver/events/TEPendingEvents.h"
#include "foundation/TECoalescedDispatch.h"
#include "foundation/TENotifications.h"
#include "foundation/TEScheduledInvocationDispatcher.h"

/// Queues a report for the server, from any thread. The dictionaries must not change afterwards. Null stands for the
/// default server, the library's own bundle identifier and the default headers.
void TEAdServerEnqueueEventRequest(PLURLRef serverURL, PLStringRef bundleID, TEProtocolRequestType type,
                                   PLDictionaryRef request, PLDictionaryRef headers);

/// Sends the library's reports to the server: when the server is ready for them, ten at a time, three times at most,
/// and across launches. Everything runs on the ad server's queue.
///
/// No event goes to a server in backoff. With batching on, most types also wait for a flush, or for the moments
/// after another exchange with their server, when the network is awake anyway.
class TEEventQueue final : public TESingleton<TEEventQueue>, public TEAdServerDispatchTarget {
 public:
  /// TEAdServerEnqueueEventRequest for callers that are on the queue. `request` is copied at once.
  void enqueueEventRequest(PLURLRef serverURL, PLStringRef bundleID, TEProtocolRequestType type,
                           PLDictionaryRef request, PLDictionaryRef headers = nullptr);

  /// Sends the events that may go now, as far as there is room, and sees to it that the others follow.
  void sendPendingEventRequests();

  /// Sends what batching holds back, together with the aggregate metrics if they are due.
  void flushStoredEvents();

  /// Unless a preference forbids it.
  void enableEventBatching();

  /// Goes out at once and is not retried. While in flight it takes one of the ten places, and is saved with the events.
  void requestManifest(PLURLRef serverURL, PLStringRef deviceModel, _TEAdServer_DataRequestDetails details);

  /// Asks the key-value store for the events of the last launch. Nothing is saved until they are back: if the store
  /// fails, it is asked again whenever a save is due.
  void loadStoredEvents();

 private:
  friend TESingleton;

  TEEventQueue();

  bool isHoldingBack() const { return isBatchingEnabled_ && !isFlushRequested_; }
  bool mayGoNow(const TEServerRequest& event) const;
  bool sendEventRequest(TEServerRequest* event);
  void finishFlush();
  void scheduleEventRetry();
  void postSendLoop();
  void eventRequestDidComplete(TEServerRequest* event);
  void retryOrDiscard(TEServerRequest* event);
  void dataRequestDidFinish(TEServerRequest* request, _TEAdServer_DataRequestDetails details);

  // In TEEventQueueStorage.cpp.
  void triggerPersister();
  void persistEventRequests(const TECoalescedDispatch::Outcome& didSave);
  void loadDidFail(PLErrorRef error);
  void restoreEventRequests(PLArrayRef storedEvents);
  void restoreEventRequest(PLTypeRef storedEvent);

  TEPendingEvents pending_;
  std::map<int32_t, TERef<TEServerRequest>> inFlight_;  ///< By request number.

  bool isBatchingEnabled_ = false;
  bool isFlushRequested_ = false;   ///< Until the send loop finds nothing that it can send.
  bool isFlushInProgress_ = false;  ///< From a flush's first event until nothing is in flight.
  bool isRestored_ = false;
  bool hasLoadFailed_ = false;

  TEScheduledInvocationDispatcher retryTimer_{this, &TEEventQueue::sendPendingEventRequests};
  TECoalescedDispatch persister_{
      this, [this](const TECoalescedDispatch::Outcome& didSave) { persistEventRequests(didSave); }};
  TENotificationObserver reachabilityObserver_;
};
