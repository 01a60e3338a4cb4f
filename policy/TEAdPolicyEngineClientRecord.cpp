/*
 * Keeps one radio client's state in step with what its host reports about stations, playback and
 * ads. A report changes the client data, the listening times or the ad flag; presence is worked
 * out again from the last two, and a coalesced save writes listening times and presence batches as
 * one stored record. Reports about ads also go to the ad server, which keeps the playing time
 * behind an ad's impression. An ad's start and finish reset listening times as well, and the slot
 * queue is asked whether the ad came from a gateway slot.
 */
#include "policy/TEAdPolicyEngineClientRecord.h"

#include <TevraCore/TEAdReports.h>
#include <TevraCore/TEAdServer.h>

#include "adserver/impression/TEAdEntries.h"
#include "policy/TEAdPolicyEngine.h"
#include "policy/TEStationEvents.h"
#include "services/storage/TEPersistenceManager.h"

namespace {

// Shares one dictionary with the keys that the listening times write, so it must differ from all
// of those.
constinit const TEKey kTEPolicyEngineRecordListeningPresenceEventsKey{
    "kTEPolicyEngineRecordListeningPresenceEventsKey"};

}  // namespace

TEAdPolicyEngineClientRecord::TEAdPolicyEngineClientRecord(PLStringRef bundleID)
    : TESerialDispatchTarget("tevrakit.policy-engine-client." + TEPLStringDescription(bundleID)), client_(bundleID) {
  // Suspended before the load is asked for, so that calls posted in the meantime wait for the
  // restored state.
  getWorkQueue().suspend();
  TEPersistenceManager::sharedInstance().getValue(persistenceKey(), [this](PLStringRef, PLTypeRef value, PLErrorRef) {
    // Not posted, because it must come before the calls that are waiting. Nothing else can run meanwhile.
    loadPersistedRecord(value);
    // Reached for a missing or malformed value too, since loadPersistedRecord() only logs those,
    // so a client without a usable record also starts.
    getWorkQueue().resume();
  });
}

void TEAdPolicyEngineClientRecord::configure(PLURLRef serverURL, PLStringRef section) {
  TELog(TELogCategory::PolicyEngine, "Configuring client %@.", client_.bundleID);
  TEDispatchAsyncMemberCall(TEAdPolicyEngine::sharedInstance(), &TEAdPolicyEngine::addActiveClient, client_.bundleID);
  client_.serverURL = serverURL;
  client_.section = section;
  client_.isActive = true;
  TEAdServer_ActivateClient(client_.bundleID);
}

void TEAdPolicyEngineClientRecord::disable() {
  TELog(TELogCategory::PolicyEngine, "Disabling client %@.", client_.bundleID);
  TEDispatchAsyncMemberCall(TEAdPolicyEngine::sharedInstance(), &TEAdPolicyEngine::removeActiveClient,
                            client_.bundleID);
  // First, because the batches of an inactive client are dropped instead of sent.
  presence_->flushPresenceBatches();
  saveDispatcher_.trigger();
  listeningTimes_.abandonListening();
  client_.isActive = false;
  // The client is already inactive here, so presence can end without a PlaybackStopped event:
  // mayReport() refuses it.
  updatePresenceState();
  TEAdServer_DeactivateClient(client_.bundleID);
}

void TEAdPolicyEngineClientRecord::setVisuallyEngaged(bool visuallyEngaged) {
  // A repeated report of the same state ends here, with nothing logged or saved.
  if (std::exchange(client_.isVisuallyEngaged, visuallyEngaged) == visuallyEngaged) return;
  TELog(TELogCategory::PolicyEngine, "%@: User is %s visually engaged with updated state: %s", client_.bundleID,
        visuallyEngaged ? "now" : "no longer", [this] { return description(); });
  saveDispatcher_.trigger();
}

void TEAdPolicyEngineClientRecord::didEnterStation(PLDataRef stationData) {
  client_.station = TEStation(stationData);
  client_.stationServerURL = TEStationServerURLFromStationData(stationData);
  // Needs the new station in place, because the event goes into the batch of client_.station and
  // is dropped when that has no data.
  presence_->reportPresenceEvent(kTEEventType_StationEntered);
  saveDispatcher_.trigger();
}

void TEAdPolicyEngineClientRecord::didBeginPlayback(PLDataRef stationData) {
  // Set before presence is updated, so that a PlaybackStarted event lands in this station's batch.
  // The station's server URL stays as didEnterStation() left it.
  client_.station = TEStation(stationData);
  listeningTimes_.startListening();
  updatePresenceState();
  saveDispatcher_.trigger();
}

void TEAdPolicyEngineClientRecord::didStopPlayback() {
  listeningTimes_.stopListening();
  updatePresenceState();
  saveDispatcher_.trigger();
}

void TEAdPolicyEngineClientRecord::adStarted(PLStringRef adIdentifier) {
  TELog(TELogCategory::PolicyEngine, "%@: Client began playback for ad: %@", client_.bundleID, adIdentifier);
  // In this order the user stays present from the song to the ad.
  setAdPlaying(true);
  didStopPlayback();
  markPlaybackStart(adIdentifier);
  resetListeningTimesForAd(adIdentifier);
}

void TEAdPolicyEngineClientRecord::adPaused(PLStringRef adIdentifier) {
  TELog(TELogCategory::PolicyEngine, "%@: Client paused playback for ad: %@", client_.bundleID, adIdentifier);
  TEAdServer_MarkPlaybackStopAndAccrueTimeForAd(adIdentifier, nullptr);
  // adStarted() ended the song's listening, so unless a song has begun since, this ends the user's
  // presence until adResumed().
  setAdPlaying(false);
}

void TEAdPolicyEngineClientRecord::adResumed(PLStringRef adIdentifier) {
  TELog(TELogCategory::PolicyEngine, "%@: Client resumed playback for ad: %@", client_.bundleID, adIdentifier);
  // Also hands over the engagement as it is now, since setVisuallyEngaged() does not pass a change
  // during the pause on to the ad server.
  markPlaybackStart(adIdentifier);
  setAdPlaying(true);
}

void TEAdPolicyEngineClientRecord::adFinished(PLStringRef adIdentifier, PLDataRef mediaHash) {
  TELog(TELogCategory::PolicyEngine, "%@: Client finished playback for ad: %@", client_.bundleID, adIdentifier);
  // The last stretch of playing time is accrued before the impression is asked for.
  TEAdServer_MarkPlaybackStopAndAccrueTimeForAd(adIdentifier, mediaHash);
  TEAdServerAdShouldImpress(adIdentifier);
  resetListeningTimesForAd(adIdentifier);
  setAdPlaying(false);
}

void TEAdPolicyEngineClientRecord::adFailed(PLStringRef adIdentifier, PLURLRef failingURL) {
  TELog(TELogCategory::PolicyEngine, "%@: Client reported playback failure for ad: %@", client_.bundleID, adIdentifier);
  // Or the time until the ad is returned would count as played, and earn it an impression.
  TEAdServer_StopPlaybackIfRunningForAd(adIdentifier);
  const TEArray failingURLs = failingURL ? TEPLArrayCreateWithValues({PLURLGetString(failingURL)}) : TEMutableArray();
  TEAdServerReportServerErrorForAd(adIdentifier, kTEClientErrorCode_MediaPlaybackFailure, nullptr, failingURLs);
  setAdPlaying(false);
}

void TEAdPolicyEngineClientRecord::markPlaybackStart(PLStringRef adIdentifier) const {
  TEAdServer_SetVisuallyEngagedForAd(adIdentifier, client_.isVisuallyEngaged);
  TEAdServer_MarkPlaybackStartForAd(adIdentifier);
}

void TEAdPolicyEngineClientRecord::resetListeningTimesForAd(PLStringRef adIdentifier) {
  // For such an ad both resets below are skipped, and there is nothing new to save.
  if (TEAdServer_AdShouldPreserveListeningTimes(adIdentifier)) return;
  listeningTimes_.resetForAd(TEAdServer_CreativeTypeForAdIdentifier(adIdentifier));
  // Searches active slots only, so once didFinishAdSlot() has dropped the slot, the station entry
  // reset no longer happens.
  const TEAdPolicyEngineAdSlot* slot = slots_->activeSlotHoldingAd(adIdentifier);
  if (slot && slot->descriptor().isGatewaySlot) {
    // The slot's own station, because the client may have moved to another since the break was
    // requested.
    listeningTimes_.resetForStationEntryAd(slot->descriptor().station.identifier);
  }
  saveDispatcher_.trigger();
}

void TEAdPolicyEngineClientRecord::setAdPlaying(bool isAdPlaying) {
  isAdPlaying_ = isAdPlaying;
  updatePresenceState();
}

void TEAdPolicyEngineClientRecord::updatePresenceState() {
  // Either source is enough. When a song gives way to an ad, listening and ad go from true/false
  // through true/true to false/true, so the result stays true and setPresent() reports nothing.
  // Passing through false/false would report a stop and a start.
  presence_->setPresent(listeningTimes_.isListening() || isAdPlaying_);
}

void TEAdPolicyEngineClientRecord::reportStationTileImpression(PLAbsoluteTime timestamp, PLDataRef stationData) const {
  if (!TEAssert(stationData, "In %s, stationData must not be NULL.",
                "TEAdPolicyEngineClientRecord::reportStationTileImpression")) {
    return;
  }
  TEReportStationTileImpression(client_, timestamp, stationData);
}

void TEAdPolicyEngineClientRecord::reportClientEvent(TEImpressionSource impressionSource, PLAbsoluteTime timestamp,
                                                     PLDataRef eventData) const {
  TEReportStationClientEvent(client_, impressionSource, timestamp, eventData);
}

TEString TEAdPolicyEngineClientRecord::persistenceKey() const {
  // A client with the bundle ID a.b is stored under PolicyEngineClientRecord|a.b. Changing this
  // format would leave records that are already stored unread.
  return TEFormat("PolicyEngineClientRecord|%@", client_.bundleID);
}

void TEAdPolicyEngineClientRecord::loadPersistedRecord(PLTypeRef value) {
  // Null for a value that is not a dictionary, so value itself is tested first to tell a missing
  // record from a malformed one.
  const TEDictionary stored = TEDictionary::from(value);
  if (!value) {
    TELog(TELogCategory::PolicyEngine, "Unable to load records for client '%@'; no record found for this client.",
          client_.bundleID);
  } else if (!stored) {
    TELog(TELogCategory::PolicyEngine, "The stored record for '%@' is not in the correct format and will not be used.",
          client_.bundleID);
  } else {
    listeningTimes_.restore(stored);
    presence_->restore(stored.array(kTEPolicyEngineRecordListeningPresenceEventsKey));
    TELog(TELogCategory::PolicyEngine, "Loaded policy record for '%@': %s", client_.bundleID,
          [this] { return description(); });
  }
}

void TEAdPolicyEngineClientRecord::persistRecord() const {
  const TEMutableDictionary stored = listeningTimes_.serialize();
  stored.set(kTEPolicyEngineRecordListeningPresenceEventsKey, presence_->serialize());
  TEPersistenceManager::sharedInstance().setValue(persistenceKey(), stored);
}

std::string TEAdPolicyEngineClientRecord::description() const {
  return TEPLStringDescription(
      TEFormat(", %svisually engaged, %@", client_.isVisuallyEngaged ? "" : "not ", listeningTimes_.description()));
}
