/*
 * Turns changes of presence into events, batched by station, and repeats a continuation event
 * while the user stays present. Each accepted event arms a timer, and only the newest timer
 * counts.
 */
#include "policy/TEListeningPresence.h"

#include "identity/TETevraIDManager.h"

namespace {

constexpr double kContinuationInterval = 60.0;

}  // namespace

void TEListeningPresence::setPresent(bool isPresent) {
  if (std::exchange(isPresent_, isPresent) == isPresent) return;
  reportPresenceEvent(isPresent ? kTEEventType_PlaybackStarted : kTEEventType_PlaybackStopped);
}

bool TEListeningPresence::mayReport() const {
  return shouldSendEvents_ && client_.isActive && !TETevraIDManager_DeviceIsVelmEnabled();
}

void TEListeningPresence::reportPresenceEvent(TEListeningPresenceEvent_EventType type) {
  // A refused event arms no timer, so the continuations stop until another event is accepted.
  if (!client_.station.data || !mayReport()) return;
  TEDispatchAfterMemberCall(this, &TEListeningPresence::presenceTimerFired, kContinuationInterval, ++eventCount_);
  batchForCurrentStation().reportEvent(type);
  save_.trigger();
}

void TEListeningPresence::presenceTimerFired(uint64_t eventCount) {
  // If event 7 comes at 0 s and event 8 at 20 s, the timer of 7 is ignored at 60 s, and that of 8
  // reports a continuation at 80 s, which arms the next.
  if (eventCount == eventCount_ && isPresent_) reportPresenceEvent(kTEEventType_PlaybackContinued);
}

TEListeningPresenceEventBatch& TEListeningPresence::batchForCurrentStation() {
  for (const auto& batch : batches_) {
    if (batch->holdsStation(client_.station.data)) return *batch;
  }
  // Batches of earlier stations stay listed until they are removed.
  return *batches_.emplace_back(TEMake<TEListeningPresenceEventBatch>(*this, client_.station.data));
}

void TEListeningPresence::flushPresenceBatches() {
  // A copy, since a batch that is flushed leaves the list.
  for (const auto& batch : std::vector(batches_)) batch->flush(false);
}

void TEListeningPresence::removeBatch(const TEListeningPresenceEventBatch* batch) {
  std::erase(batches_, batch);
  save_.trigger();
}

TEArray TEListeningPresence::serialize() const {
  if (batches_.empty()) return nullptr;
  TEMutableArray stored = TEPLArrayCreateMutable();
  for (const auto& batch : batches_) stored.append(batch->serialize());
  return stored;
}

void TEListeningPresence::restore(const TEArray& stored) {
  for (const TEDictionary& element : stored.all<TEDictionary>()) {
    // An element that yields no batch is skipped, and the rest are still restored.
    if (auto batch = TEListeningPresenceEventBatch::initWithDictionary(*this, element)) {
      batches_.push_back(std::move(batch));
    }
  }
}
