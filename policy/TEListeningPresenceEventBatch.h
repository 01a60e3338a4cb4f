#pragma once

#include <TevraCore/TEProtocolMessages.h>

#include "foundation/TENotifications.h"
#include "foundation/TEScheduledInvocationDispatcher.h"

class TEListeningPresence;

/// The unsent presence events of one client at one station. They go to the server together: when the first has waited
/// as long as the server allows, or earlier when the network is in use anyway. Everything runs on the client's queue.
class TEListeningPresenceEventBatch final : public TESubordinateDispatchTarget {
 public:
  TEListeningPresenceEventBatch(TEListeningPresence& owner, PLDataRef stationData);

  /// The batch of a stored `serialize`, whose age starts again; null if it names no station.
  static TERef<TEListeningPresenceEventBatch> initWithDictionary(TEListeningPresence& owner,
                                                                 const TEDictionary& stored);
  TEDictionary serialize() const;

  TEDispatchTarget* getParentTarget() const override;

  bool holdsStation(PLDataRef stationData) const { return TEPLDataEqual(stationData_, stationData); }
  void reportEvent(TEListeningPresenceEvent_EventType type);

  /// Does nothing in the batch's first minute. After that it ends the batch: the events are sent, or dropped if
  /// presence may not be reported, and the owner lets go of it. The caller must therefore hold a reference.
  void flush(bool batchedWithClient);

 private:
  void scheduleFlush();
  void flushTimerFired() { flush(false); }
  void windowDidOpen();
  void send(bool batchedWithClient) const;

  TEListeningPresence& owner_;
  const TEData stationData_;
  const TEMutableArray events_ = TEPLArrayCreateMutable();
  const PLAbsoluteTime creationTime_ = PLAbsoluteTimeGetCurrent();
  bool isFlushed_ = false;  ///< Another flush may have been queued already.

  TEScheduledInvocationDispatcher flushTimer_{this, &TEListeningPresenceEventBatch::flushTimerFired};
  TENotificationObserver windowObserver_;
};
