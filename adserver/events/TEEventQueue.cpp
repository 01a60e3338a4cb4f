/*
 * Moves reports from a pending list through a limited set of requests in flight, and back to the
 * list if they fail. Enqueuing and each completion lead to the send loop, which offers the pending
 * events to sendEventRequest; when it sends none, it ends the flush, and when nothing is in
 * flight, it sets a timer for events that wait out a backoff. A completed event also starts a
 * flush, so that one exchange draws the held back events after it. The persister is triggered when
 * an event comes in, and after completions or, during a flush, at its end.
 */
#include "adserver/events/TEEventQueue.h"

#include <TevraCore/TEAnalytics.h>

#include "adserver/TEAdServerClient.h"
#include "adserver/events/TECoreAnalytics.h"
#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPreferences.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEBackoffRecordManager.h"
#include "services/network/TEServerRequestImplementation.h"

namespace {

constexpr size_t kMaximumInFlight = 10;
constexpr int32_t kMaximumSendCount = 3;
constexpr double kEventTimeout = 60.0;

constinit const TEKey kDiscardMetric{"event.discard"};

/// These get the identifier of the account that is current when they are sent.
bool needsTevraID(const TEServerRequest& event) {
  return event.requestType() == kTERequestType_LogListeningEvents ||
         event.requestType() == kTERequestType_LogTileImpressionEvent;
}

TEData copyTevraIDFor(const TEServerRequest& event) {
  return TEAdServer::sharedInstance().copyTevraID(TEAdServerClient::kindForBundleID(event.bundleID()));
}

void applyListeningEventsResponse(const TEDictionary& response) {
  // A response without the value restores the default instead of keeping the last one.
  TEConfiguration().maxSecondsBetweenReports.set(
      response.number(keys::maxSecondsBetweenReports).value_or(TECoreConfiguration::kDefaultMaxSecondsBetweenReports));
}

/// A report of metrics hands on the discards that it carried, or a long outage would wipe out the record of its cost.
void countAsDiscarded(const TEServerRequest& event) {
  // One for the event itself, then those it carried: a dropped report with a discard count of 4
  // adds 1 for its own client and 4 for the client named in the entry.
  TECoreAnalytics_ReportScalarMetricForClient(event.bundleID(), kDiscardMetric, 1);
  for (const TEDictionary& carried : event.requestDictionary().array(keys::scalarMetrics).all<TEDictionary>()) {
    if (!PLEqual(carried.string(keys::metric), kDiscardMetric)) continue;
    TECoreAnalytics_ReportScalarMetricForClient(carried.string(keys::bundleID), kDiscardMetric,
                                                carried.int32(keys::count).value_or(0));
  }
}

}  // namespace

void TEAdServerEnqueueEventRequest(PLURLRef serverURL, PLStringRef bundleID, TEProtocolRequestType type,
                                   PLDictionaryRef request, PLDictionaryRef headers) {
  TEDispatchAsyncMemberCall(TEEventQueue::sharedInstance(), &TEEventQueue::enqueueEventRequest, serverURL, bundleID,
                            type, request, headers);
}

TEEventQueue::TEEventQueue()
    : reachabilityObserver_(kTEAdServerBackoffRecord_ServerDidBecomeReachable, this,
                            &TEEventQueue::sendPendingEventRequests) {}

void TEEventQueue::enqueueEventRequest(PLURLRef serverURL, PLStringRef bundleID, TEProtocolRequestType type,
                                       PLDictionaryRef request, PLDictionaryRef headers) {
  if (!TEAssert(type != kTERequestType_AdBatch, "Ad requests must be made via TEAdServerRequestAd()")) return;

  TERef<TEServerRequest> event = TEMakeServerRequest(
      {.type = type, .dictionary = request, .bundleID = bundleID, .serverURL = serverURL, .headers = headers}, this,
      &TEEventQueue::eventRequestDidComplete);
  if (!event) {
    TELog(TELogCategory::Internal, "Failed to create server request of type %@: request will be dropped.",
          TEProtocolGetNameForRequestType(type));
    return;
  }

  TELog(event->logCategory(), "Enqueuing event %@ to %@", event->requestTypeName(), event->serverURL());
  pending_.append(std::move(event));
  triggerPersister();
  postSendLoop();
}

void TEEventQueue::sendPendingEventRequests() {
  const bool sentAny = pending_.offer([this](TEServerRequest* event) { return sendEventRequest(event); });
  if (!sentAny) finishFlush();
  scheduleEventRetry();
}

void TEEventQueue::flushStoredEvents() {
  if (isFlushRequested_) return;
  TELog(TELogCategory::ServerEvent, "Flushing stored events to the server.");
  // Set before the report is queued and the loop runs, since it is what makes isHoldingBack false
  // and lets the batched types through.
  isFlushRequested_ = true;
  if (const TEDictionary report = TECoreAnalytics::sharedInstance().copyReport()) {
    enqueueEventRequest(nullptr, nullptr, kTERequestType_LogAggregateMetrics, report);
  }
  sendPendingEventRequests();
}

void TEEventQueue::enableEventBatching() {
  isBatchingEnabled_ = !TEPreferenceIsTrue(PLSTR("TEAdServerSetShouldSendEventsImmediately"));
}

void TEEventQueue::requestManifest(PLURLRef serverURL, PLStringRef deviceModel,
                                   _TEAdServer_DataRequestDetails details) {
  const TEDictionary dictionary = TEPLDictionaryCreateMutable({{keys::deviceModel, deviceModel}});
  const TERef<TEServerRequest> request =
      TEMakeServerRequest({.type = kTERequestType_ServerManifest, .dictionary = dictionary, .serverURL = serverURL},
                          this, &TEEventQueue::dataRequestDidFinish, details);
  if (!request) return;
  inFlight_[request->requestNumber()] = request;
  request->send();
}

bool TEEventQueue::mayGoNow(const TEServerRequest& event) const {
  const PLURLRef server = event.serverURL();
  // While batching holds an event back, a recent success of its server is the only thing that lets
  // it go; otherwise reachability and backoff decide.
  if (isHoldingBack() && !event.isImmediateRequestType()) return TEServerBackoffHadRecentSuccess(server);
  return TEServerBackoffIsReachable(server) && TEServerBackoffRemainingTime(server) <= 0;
}

bool TEEventQueue::sendEventRequest(TEServerRequest* event) {
  if (!mayGoNow(*event)) return false;
  if (needsTevraID(*event)) {
    const TEData tevraID = copyTevraIDFor(*event);
    if (!tevraID) return false;
    event->setRequestValue(keys::TevraID, tevraID);
  }
  // Marked ahead of the check for room, so that a flush which finds all places taken still counts
  // as in progress until the last request has finished.
  if (isFlushRequested_ && !std::exchange(isFlushInProgress_, true)) TEPowerLog("EventFlush", "event", "Start");
  // A manifest request joins without this check, so there may already be more than ten.
  if (inFlight_.size() >= kMaximumInFlight) return false;

  TEPowerLog("SendAnalytics", "requestType", event->requestTypeName(), "batchedWithTevra",
             isFlushRequested_ || !event->isImmediateRequestType(), "retry", event->sendCount() > 0);
  event->perform(TEAdServerClient::auditTokenForBundleID(event->bundleID()), kEventTimeout);
  // The completion looks the event up here; one it does not find counts as canceled and is neither
  // retried nor counted as discarded.
  inFlight_[event->requestNumber()] = event;
  return true;
}

void TEEventQueue::finishFlush() {
  // Runs whenever the loop sends nothing. With three events still out, the first call only clears
  // this flag; an event's completion sets it again, and the flush ends in the call that finds
  // nothing in flight.
  isFlushRequested_ = false;
  if (!isFlushInProgress_ || !inFlight_.empty()) return;
  isFlushInProgress_ = false;
  triggerPersister();
  TEPowerLog("EventFlush", "event", "Complete");
}

void TEEventQueue::scheduleEventRetry() {
  // Whatever is in flight runs the send loop when it completes.
  if (!inFlight_.empty()) return;

  for (const TEServerRequest* event : pending_.leaders()) {
    const bool waitsForTraffic = isHoldingBack() && !event->isImmediateRequestType();
    const bool waitsForUser = needsTevraID(*event) && !copyTevraIDFor(*event);
    // Time alone releases none of these, so a timer would only wake the loop for nothing.
    if (waitsForTraffic || waitsForUser || !TEServerBackoffIsReachable(event->serverURL())) continue;
    // The timer keeps the earliest. No time remains if the backoff ran out just after the send loop had looked.
    const double remaining = TEServerBackoffRemainingTime(event->serverURL());
    retryTimer_.scheduleAt(PLAbsoluteTimeGetCurrent() + remaining);
  }
}

void TEEventQueue::postSendLoop() {
  TEDispatchAsyncMemberCall(this, &TEEventQueue::sendPendingEventRequests);
}

void TEEventQueue::eventRequestDidComplete(TEServerRequest* event) {
  // Comes first so that every way out below leaves a send loop behind, even where
  // flushStoredEvents returns early because a flush is already on.
  postSendLoop();
  if (!inFlight_.erase(event->requestNumber())) {
    TELog(TELogCategory::ServerRequest, "Discarding canceled %@", event->requestTypeName());
    return;
  }

  if (!event->responseDictionary() || event->error()) {
    retryOrDiscard(event);
  } else if (event->requestType() == kTERequestType_LogListeningEvents) {
    applyListeningEventsResponse(event->responseDictionary());
  }
  // A flush saves once, at its end.
  if (!isFlushRequested_) triggerPersister();
  flushStoredEvents();
}

void TEEventQueue::retryOrDiscard(TEServerRequest* event) {
  // The count includes the send that just failed: after the first and second the event goes back
  // to the list, after the third it is dropped.
  if (event->sendCount() < kMaximumSendCount) {
    pending_.append(event);
  } else {
    countAsDiscarded(*event);
  }
}

void TEEventQueue::dataRequestDidFinish(TEServerRequest* request, _TEAdServer_DataRequestDetails details) {
  // The queue lets go of its reference with the erase, so the response is handed over before it.
  details.postCallback(*request);
  inFlight_.erase(request->requestNumber());
  // It may have been saved while in flight, and would then be sent again by the next launch.
  triggerPersister();
  sendPendingEventRequests();
}
