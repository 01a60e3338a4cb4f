/*
 * Collects the presence events of one station and hands them to the server as a single report. A
 * reported event goes into events_ and schedules the timer. The timer or an opening transmission
 * window then leads to flush, which gets past its checks at most once and has the owner drop the
 * batch. Events that are still unsent survive through serialize and initWithDictionary.
 */
#include "policy/TEListeningPresenceEventBatch.h"

#include "foundation/TECoreConfiguration.h"
#include "policy/TEListeningPresence.h"
#include "policy/TEStationEvents.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEOptimalTransmissionWindow.h"

namespace {

constinit const TEKey kTEListeningPresenceEventBatch_StationDataKey{"kTEListeningPresenceEventBatch_StationDataKey"};
constinit const TEKey kTEListeningPresenceEventBatch_EventsKey{"kTEListeningPresenceEventBatch_EventsKey"};

constexpr double kMinimumAge = 60.0;

}  // namespace

TEListeningPresenceEventBatch::TEListeningPresenceEventBatch(TEListeningPresence& owner, PLDataRef stationData)
    : owner_(owner),
      stationData_(stationData),
      windowObserver_(kTEAdServerBackoffRecord_OptimalTransmissionWindowDidOpen, this,
                      &TEListeningPresenceEventBatch::windowDidOpen) {
  flushTimer_.setLogCategoryAndName(TELogCategory::PolicyEngine, "listening presence events");
}

TERef<TEListeningPresenceEventBatch> TEListeningPresenceEventBatch::initWithDictionary(TEListeningPresence& owner,
                                                                                       const TEDictionary& stored) {
  const PLDataRef stationData = stored.data(kTEListeningPresenceEventBatch_StationDataKey);
  if (!stationData) return nullptr;
  auto batch = TEMake<TEListeningPresenceEventBatch>(owner, stationData);
  for (const TEDictionary& event : stored.array(kTEListeningPresenceEventBatch_EventsKey).all<TEDictionary>()) {
    // A single malformed one would make the whole report invalid.
    if (TEListeningPresenceEventValidate(event, nullptr)) batch->events_.append(event);
  }
  // With no usable event left there is nothing to wait for; the next reportEvent sets the timer.
  if (!batch->events_.empty()) batch->scheduleFlush();
  return batch;
}

// The events are copied because events_ goes on growing, which would otherwise change the stored
// answer.
TEDictionary TEListeningPresenceEventBatch::serialize() const {
  return TEPLDictionaryCreateMutable({
      {kTEListeningPresenceEventBatch_StationDataKey, stationData_},
      {kTEListeningPresenceEventBatch_EventsKey, TEPLArrayCreateMutableCopy(events_)},
  });
}

TEDispatchTarget* TEListeningPresenceEventBatch::getParentTarget() const {
  return &owner_;
}

void TEListeningPresenceEventBatch::reportEvent(TEListeningPresenceEvent_EventType type) {
  TELog(TELogCategory::Internal, "Reporting presence event %@",
        TEListeningPresenceEvent_EventTypeGetStringForValue(type));
  events_.append(TEPLDictionaryCreateMutable({{keys::timestamp, TEUnixTimeNow()}, {keys::event, type}}));
  scheduleFlush();
}

void TEListeningPresenceEventBatch::scheduleFlush() {
  flushTimer_.scheduleAt(PLAbsoluteTimeGetCurrent() + TEConfiguration().maxSecondsBetweenReports.get());
}

// The window is asked for its state here, as it may have closed before this runs. The flush goes
// ahead either way; the flag only ends up in the power log.
void TEListeningPresenceEventBatch::windowDidOpen() {
  flush(TEIsInOptimalTransmissionWindow());
}

void TEListeningPresenceEventBatch::flush(bool batchedWithClient) {
  if (isFlushed_ || PLAbsoluteTimeGetCurrent() - creationTime_ < kMinimumAge) return;
  // Set before sending, so that a second flush stops at the check above. removeBatch comes last
  // because the owner gives up its reference there, and no member is touched after it.
  isFlushed_ = true;
  send(batchedWithClient);
  owner_.removeBatch(this);
}

void TEListeningPresenceEventBatch::send(bool batchedWithClient) const {
  if (events_.empty() || !owner_.mayReport()) return;
  TEPowerLog("ReportListeningEvents", "batchedWithClient", batchedWithClient);
  TEReportListeningEvents(owner_.client(), stationData_, events_);
}
