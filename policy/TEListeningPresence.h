#pragma once

#include <vector>

#include "foundation/TECoalescedDispatch.h"
#include "policy/TEListeningPresenceEventBatch.h"
#include "policy/TERadioClient.h"

/// Tells the server when a client's user enters a station, starts listening, goes on for another minute and stops.
/// The events wait in one batch for each station. Everything runs on the client's queue.
class TEListeningPresence final : public TESubordinateDispatchTarget {
 public:
  /// `save` is triggered whenever `serialize` has a new answer.
  TEListeningPresence(TEDispatchTarget& record, const TERadioClient& client, TECoalescedDispatch& save)
      : record_(record), client_(client), save_(save) {}

  TEDispatchTarget* getParentTarget() const override { return &record_; }
  const TERadioClient& client() const { return client_; }

  /// Reports a change as the start or the stop of playback.
  void setPresent(bool isPresent);

  /// For the current station. The event is dropped if there is none, or unless `mayReport`.
  void reportPresenceEvent(TEListeningPresenceEvent_EventType type);

  /// The server's wish. Until it has one, it is taken to want the events.
  void setShouldSendEvents(bool shouldSend) { shouldSendEvents_ = shouldSend; }

  /// Whether the server wants events, the client is active and the device is not velm-enabled.
  /// Waits for the accounts' queue.
  bool mayReport() const;

  void flushPresenceBatches();
  void removeBatch(const TEListeningPresenceEventBatch* batch);

  /// The batches; null when there are none.
  TEArray serialize() const;
  void restore(const TEArray& stored);

 private:
  TEListeningPresenceEventBatch& batchForCurrentStation();
  void presenceTimerFired(uint64_t eventCount);

  TEDispatchTarget& record_;
  const TERadioClient& client_;
  TECoalescedDispatch& save_;

  bool isPresent_ = false;
  bool shouldSendEvents_ = true;
  uint64_t eventCount_ = 0;  ///< Tells the timer of the latest event from those of earlier ones.
  std::vector<TERef<TEListeningPresenceEventBatch>> batches_;
};
