#pragma once

#include "policy/TEAdSlotQueue.h"
#include "policy/TEListeningPresence.h"
#include "policy/TEListeningTimes.h"

/// One radio client. It takes what the host reports, passes it on to the client's listening times, presence and slots,
/// and keeps the first two in the key-value store. Records are never destroyed, so these may refer to each other.
///
/// Everything runs on the record's serial queue, which stands still until the stored state has been loaded. That queue
/// waits for the ad server's and for the accounts'; neither ever waits for it.
class TEAdPolicyEngineClientRecord final : public TESerialDispatchTarget {
 public:
  /// Any thread. Starts loading the stored state.
  explicit TEAdPolicyEngineClientRecord(PLStringRef bundleID);

  void configure(PLURLRef serverURL, PLStringRef section);
  void disable();
  void setVisuallyEngaged(bool visuallyEngaged);

  void didEnterStation(PLDataRef stationData);
  void didBeginPlayback(PLDataRef stationData);
  void didStopPlayback();

  /// Any thread may ask, in order to post to it.
  TEAdSlotQueue& slots() const { return *slots_; }

  void adStarted(PLStringRef adIdentifier);
  void adPaused(PLStringRef adIdentifier);
  void adResumed(PLStringRef adIdentifier);
  void adFinished(PLStringRef adIdentifier, PLDataRef mediaHash);
  void adFailed(PLStringRef adIdentifier, PLURLRef failingURL);

  void reportStationTileImpression(PLAbsoluteTime timestamp, PLDataRef stationData) const;
  void reportClientEvent(TEImpressionSource impressionSource, PLAbsoluteTime timestamp, PLDataRef eventData) const;

 private:
  void markPlaybackStart(PLStringRef adIdentifier) const;
  void resetListeningTimesForAd(PLStringRef adIdentifier);
  void setAdPlaying(bool isAdPlaying);
  void updatePresenceState();

  TEString persistenceKey() const;
  void loadPersistedRecord(PLTypeRef value);
  void persistRecord() const;

  std::string description() const;

  TERadioClient client_;
  bool isAdPlaying_ = false;
  TECoalescedDispatch saveDispatcher_{this, [this] { persistRecord(); }};
  TEListeningTimes listeningTimes_{client_};
  const TERef<TEListeningPresence> presence_ = TEMake<TEListeningPresence>(*this, client_, saveDispatcher_);
  const TERef<TEAdSlotQueue> slots_ = TEMake<TEAdSlotQueue>(*this, client_, listeningTimes_, *presence_);
};
