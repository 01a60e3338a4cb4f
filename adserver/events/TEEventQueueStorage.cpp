// How the event queue outlives the process: as one array of serialized events in the key-value store.

#include "adserver/events/TEEventQueue.h"
#include "foundation/TEPreferences.h"
#include "services/network/TEServerRequestImplementation.h"
#include "services/storage/TEPersistenceManager.h"

namespace {

constinit const TEKey kTEAdServerEventPersistenceKey{"kTEAdServerEventPersistenceKey"};
constinit const TEKey kDeleteEventsPreference{"AdServerDeletePersistedEventsOnNextLaunch"};

void logFailedSave(PLErrorRef error) {
  TELog(TELogCategory::ServerEvent,
        "Unable to serialize event data for persistence; failed events may not be retried: %@", error);
}

/// The preference holds for one launch.
bool consumeDeletionRequest() {
  if (!TEPreferenceIsTrue(kDeleteEventsPreference)) return false;
  TELog(TELogCategory::ServerEvent,
        "Dropping persisted events because of AdServerDeletePersistedEventsOnNextLaunch default");
  TESetPreference(kDeleteEventsPreference, false);
  return true;
}

/// A server on this machine belonged to the launch that is over.
bool isLocalhost(PLURLRef serverURL) {
  return PLEqual(TEAdopt(PLURLCopyHostName(serverURL)), PLSTR("localhost"));
}

}  // namespace

void TEEventQueue::loadStoredEvents() {
  const auto eventStoreLoadCallback = [this](PLStringRef, PLTypeRef value, PLErrorRef error) {
    if (error) return TEDispatchAsyncMemberCall(this, &TEEventQueue::loadDidFail, error);
    const TEArray storedEvents = TEArray::from(value);
    if (value && !storedEvents) {
      TELog(TELogCategory::ServerEvent, "Persisted event data had invalid format (%@), ignoring stored data.", value);
    }
    TEDispatchAsyncMemberCall(this, &TEEventQueue::restoreEventRequests, storedEvents);
  };
  TEPersistenceManager::sharedInstance().getValue(kTEAdServerEventPersistenceKey, eventStoreLoadCallback);
}

void TEEventQueue::loadDidFail(PLErrorRef error) {
  logFailedSave(error);
  if (!std::exchange(hasLoadFailed_, true)) triggerPersister();
}

void TEEventQueue::restoreEventRequests(PLArrayRef storedEvents) {
  if (isRestored_) return;
  const TEArray events = consumeDeletionRequest() ? nullptr : storedEvents;
  for (const PLTypeRef storedEvent : events) restoreEventRequest(storedEvent);
  if (!events.empty()) postSendLoop();
  isRestored_ = true;
  triggerPersister();
}

void TEEventQueue::restoreEventRequest(PLTypeRef storedEvent) {
  TERef<TEServerRequest> event = TERestoreServerRequest(storedEvent, this, &TEEventQueue::eventRequestDidComplete);
  if (!event || isLocalhost(event->serverURL())) return;
  if (!event->requestTypeName() || !event->copySerializedEvent()) {
    TELog(TELogCategory::Internal, kTERequestIgnoredFormat, "No event of this request type is ever stored.");
    return;
  }
  pending_.append(std::move(event));
}

void TEEventQueue::triggerPersister() {
  if (isRestored_ || hasLoadFailed_) persister_.trigger();
}

// Requests keep their serialized forms and the store encodes on its own queue, so a save costs this queue no more
// than a pointer for each event.
void TEEventQueue::persistEventRequests(const TECoalescedDispatch::Outcome& didSave) {
  // A save would replace the events that could not be read. It follows when they have been.
  if (!isRestored_) return loadStoredEvents();

  const TEMutableArray events = TEPLArrayCreateMutable();
  for (const TEServerRequest* event : pending_.all()) events.append(event->copySerializedEvent());
  for (const auto& [number, request] : inFlight_) events.append(request->copySerializedEvent());
  TELog(TELogCategory::ServerEvent, "Persisting %ld analytics events to disk.", events.size());
  // A failed write is tried again: the queue that the store still holds may be events that have since been delivered.
  TEPersistenceManager::sharedInstance().setValue(kTEAdServerEventPersistenceKey, events,
                                                  [didSave](PLStringRef, PLTypeRef, PLErrorRef error) {
                                                    if (error) logFailedSave(error);
                                                    didSave(!error);
                                                  });
}
