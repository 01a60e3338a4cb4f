/*
 * Forms the C-style entry points through which a host app drives the policy engine. A typical call
 * checks its arguments, finds the client's record by bundle ID, copies what the host passed in and
 * posts the work asynchronously, so it returns before anything has happened. Ad reports go to the
 * record and slot calls to its slot queue. The functions that allocate catch std::bad_alloc around
 * their whole body and report it, so that running out of memory does not throw into the host. The
 * entry points at the end only log that they are deprecated.
 */
#include <TevraCore/TEAdPolicyEngine.h>
#include <TevraCore/TEAdRequests.h>

#include "adserver/TEAdServer.h"
#include "adserver/TEAdServerClient.h"
#include "foundation/TEPropertyList.h"
#include "policy/TEAdPolicyEngine.h"
#include "services/network/TEOptimalTransmissionWindow.h"

namespace {

using Record = TEAdPolicyEngineClientRecord;

// The caller passes its own __func__, as the one in here would name this helper instead of the
// function the host called.
bool checkBundleID(const char* function, PLStringRef bundleID) {
  return TEAssert(bundleID, "In %s, bundleID may not be NULL", function);
}

// Differs from checkBundleID only in its message, which names the parameter as the host's function
// declares it.
bool checkClientBundleID(const char* function, PLStringRef clientBundleID) {
  return TEAssert(clientBundleID, "In %s, clientBundleID may not be NULL", function);
}

// The && stops at the first failure, so a call with both arguments missing reports only the bundle
// ID.
bool checkSlot(const char* function, PLStringRef bundleID, PLStringRef slotIdentifier) {
  return checkBundleID(function, bundleID) &&
         TEAssert(TECast<PLStringRef>(slotIdentifier), "In %s, slotIdentifier may not be NULL", function);
}

bool checkAd(const char* function, PLStringRef clientBundleID, PLStringRef adIdentifier) {
  return TEAssert(clientBundleID, "In %s, clientBundleID is NULL.", function) &&
         TEAssert(TECast<PLStringRef>(adIdentifier), "In %s, adIdentifier is NULL.", function);
}

/// Whether there is a record to post to.
template <class Member, class... Args>
bool postToRecord(PLStringRef bundleID, Member member, Args&&... args) {
  // The lookup happens on the calling thread, so bundleID itself needs no copy. The arguments are
  // used later on the record's queue, which is why the callers pass deep copies of strings and
  // data. A result of true means that the call was posted, not that it has run.
  Record* const record = TEAdPolicyEngine::sharedInstance().recordForClient(bundleID);
  if (record) TEDispatchAsyncMemberCall(record, member, std::forward<Args>(args)...);
  return record != nullptr;
}

template <class Member, class... Args>
void postToSlots(PLStringRef bundleID, Member member, Args&&... args) {
  // Without a record the call is dropped silently, as there is no result to tell the caller.
  const Record* const record = TEAdPolicyEngine::sharedInstance().recordForClient(bundleID);
  if (record) TEDispatchAsyncMemberCall(record->slots(), member, std::forward<Args>(args)...);
}

// The common path of the ad reports. They are all posted to the same record, so a start, a pause
// and a finish reach it by the same route. The identifier is copied here, once the checks have
// passed; further arguments must arrive already fit to outlive the host's call.
template <class Member, class... Args>
void postAdReport(const char* function, PLStringRef clientBundleID, PLStringRef adIdentifier, Member member,
                  Args&&... args) {
  if (!checkAd(function, clientBundleID, adIdentifier)) return;
  postToRecord(clientBundleID, member, TEDeepCopy(adIdentifier), std::forward<Args>(args)...);
}

void logDeprecated(const char* function) {
  TELog(TELogCategory::Internal, "%s is deprecated and will have no effect.", function);
}

}  // namespace

void TEAdPolicyEngineConfigureClient(PLStringRef bundleID, PLURLRef serverURL, PLStringRef section) try {
  if (!checkBundleID(__func__, bundleID)) return;
  // Without a record there is nothing to configure, and the client is not registered with the ad
  // server either.
  if (!postToRecord(bundleID, &Record::configure, TECast<PLURLRef>(serverURL), TEDeepCopy(section))) return;
  // Registration runs on the ad server's queue, apart from the record's, so neither of the two
  // steps may rely on the other being done. The lambda owns its copy of the bundle ID because the
  // host's string may be gone by then.
  TEDispatchAsyncFunction(TEAdServerQueue(), [bundleID = TEDeepCopy(bundleID)] {
    TEAdServerClient::registerClient(bundleID, TEAdServerClientKind::Ruvo);
  });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngineDisableClient(PLStringRef clientBundleID) try {
  if (!checkClientBundleID(__func__, clientBundleID)) return;
  // Uses existingRecordForClient, unlike the calls that go through postToRecord. If it finds no
  // record, there is nothing to disable.
  Record* const record = TEAdPolicyEngine::sharedInstance().existingRecordForClient(clientBundleID);
  if (record) TEDispatchAsyncMemberCall(record, &Record::disable);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngineSetVisuallyEngaged(PLStringRef clientBundleID, bool visuallyEngaged) try {
  if (!checkClientBundleID(__func__, clientBundleID)) return;
  postToRecord(clientBundleID, &Record::setVisuallyEngaged, visuallyEngaged);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngine_DidEnterStation(PLStringRef bundleID, PLDataRef stationData) try {
  if (checkBundleID(__func__, bundleID)) postToRecord(bundleID, &Record::didEnterStation, TEDeepCopy(stationData));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The track data is part of the signature but is not read; only the station's data is passed on.
void TEAdPolicyEngine_DidBeginPlayback(PLStringRef bundleID, PLDataRef stationData, PLDataRef /*trackData*/) try {
  if (checkBundleID(__func__, bundleID)) postToRecord(bundleID, &Record::didBeginPlayback, TEDeepCopy(stationData));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngine_DidStopPlayback(PLStringRef bundleID, PLDataRef /*trackData*/) try {
  if (checkBundleID(__func__, bundleID)) postToRecord(bundleID, &Record::didStopPlayback);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The slot descriptor holds copies of everything but completion and context, which are passed on
// as they are. The host must keep context valid until completion has used it. A failed check
// returns before the descriptor exists, without calling completion.
void TEAdPolicyEngine_RequestAdsForSlot(PLStringRef bundleID, PLStringRef slotIdentifier, PLDataRef stationData,
                                        PLDataRef previousSongData, PLDataRef nextSongData, bool isGatewaySlot,
                                        TEAdSlotCompletion completion, void* context) try {
  if (!checkSlot(__func__, bundleID, slotIdentifier)) return;
  TEAdSlotDescriptor slot{
      .identifier = TEDeepCopy(slotIdentifier),
      .station = TEStation(TEDeepCopy(stationData)),
      .previousSongData = TEDeepCopy(previousSongData),
      .nextSongData = TEDeepCopy(nextSongData),
      .isGatewaySlot = isGatewaySlot,
      .completion = completion,
      .context = context,
  };
  postToSlots(bundleID, &TEAdSlotQueue::requestAdsForSlot, std::move(slot));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The slot identifier is what links this call to the request and to the later finish, so the host
// must use the same one in all three.
void TEAdPolicyEngine_WillBeginAdSlot(PLStringRef bundleID, PLStringRef slotIdentifier, bool visuallyEngaged,
                                      TEAdSpaceType adSpace) try {
  if (!checkSlot(__func__, bundleID, slotIdentifier)) return;
  postToSlots(bundleID, &TEAdSlotQueue::willBeginAdSlot, TEDeepCopy(slotIdentifier), visuallyEngaged, adSpace);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngine_DidFinishAdSlot(PLStringRef bundleID, PLStringRef slotIdentifier, int32_t skippedAdCount) try {
  if (!checkSlot(__func__, bundleID, slotIdentifier)) return;
  postToSlots(bundleID, &TEAdSlotQueue::didFinishAdSlot, TEDeepCopy(slotIdentifier), skippedAdCount);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngine_AdStarted(PLStringRef clientBundleID, PLStringRef adIdentifier) try {
  postAdReport(__func__, clientBundleID, adIdentifier, &Record::adStarted);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngine_AdPaused(PLStringRef clientBundleID, PLStringRef adIdentifier) try {
  postAdReport(__func__, clientBundleID, adIdentifier, &Record::adPaused);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngine_AdResumed(PLStringRef clientBundleID, PLStringRef adIdentifier) try {
  postAdReport(__func__, clientBundleID, adIdentifier, &Record::adResumed);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The hash is copied before postAdReport checks the identifiers, since arguments are evaluated
// first. A rejected call merely discards the copy.
void TEAdPolicyEngine_AdFinished(PLStringRef clientBundleID, PLStringRef adIdentifier, PLDataRef mediaHash) try {
  postAdReport(__func__, clientBundleID, adIdentifier, &Record::adFinished, TEDeepCopy(mediaHash));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngine_AdFailed(PLStringRef clientBundleID, PLStringRef adIdentifier, PLURLRef failingURL) try {
  postAdReport(__func__, clientBundleID, adIdentifier, &Record::adFailed, TECast<PLURLRef>(failingURL));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngine_ReturnAd(PLStringRef clientBundleID, PLStringRef adIdentifier) try {
  if (!checkAd(__func__, clientBundleID, adIdentifier)) return;
  const Record* const record = TEAdPolicyEngine::sharedInstance().existingRecordForClient(clientBundleID);
  // With no record there is no earlier report on a client's queue to wait for, so the ad is
  // returned at once. The host's string is still valid during this direct call and needs no copy.
  if (!record) return TEAdServerReturnImpression(adIdentifier);
  // By way of the client's queue, or it would overtake the report of the ad's end, and that would be lost.
  TEDispatchAsyncFunction(record->getWorkQueue(), [ad = TEDeepCopy(adIdentifier)] { TEAdServerReturnImpression(ad); });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdPolicyEngineReportStationTileImpression(PLStringRef clientBundleID, PLAbsoluteTime timestamp,
                                                 PLDataRef stationData) try {
  if (!checkClientBundleID(__func__, clientBundleID)) return;
  // The station's data is required here because the tile's station can differ from the current
  // one, which therefore cannot stand in for it.
  if (!TEAssert(stationData, "In %s, stationData is NULL.", __func__)) return;
  postToRecord(clientBundleID, &Record::reportStationTileImpression, timestamp, TEDeepCopy(stationData));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The timestamp comes from the host and is passed through unchanged, so a wait on the queue does
// not shift the time of the event.
void TEAdPolicyEngine_ReportClientEvent(PLStringRef clientBundleID, TEImpressionSource impressionSource,
                                        PLAbsoluteTime timestamp, PLDataRef eventData) try {
  if (!checkClientBundleID(__func__, clientBundleID)) return;
  if (!TEAssert(TECast<PLDataRef>(eventData), "In %s, eventData is NULL.", __func__)) return;
  postToRecord(clientBundleID, &Record::reportClientEvent, impressionSource, timestamp, TEDeepCopy(eventData));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// Concerns the network and not one client, so it takes no bundle ID and makes its call directly on
// the calling thread.
void TEAdPolicyEngineOptimalTransmissionWindowDidOpen() try { TEMarkNetworkActivity(); } catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// From here on the functions touch no record and post nothing. A host that still calls one of them
// gets a log line and no other effect.
void TEAdPolicyEngine_AdScheduled() {
  logDeprecated(__func__);
}

void TEAdPolicyEngine_CancelScheduledAd() {
  logDeprecated(__func__);
}

void TEAdPolicyEngine_ConfigureAdSchedulingHandlers() {
  logDeprecated(__func__);
}

// The result is always null, so a caller must check it before using or releasing it.
PLArrayRef TEAdPolicyEngine_CopyGatewayEnabledStationIDs() {
  logDeprecated(__func__);
  return nullptr;
}

// Presence events are produced by TEListeningPresence, from the station and playback calls above,
// and not by the host.
void TEAdPolicyEngine_ReportListeningPresenceEvent() {
  logDeprecated(__func__);
}

void TEAdPolicyEngine_SetServerURLForTestStations() {
  logDeprecated(__func__);
}

void TEAdPolicyEngine_SongBegan() {
  logDeprecated(__func__);
}

void TEAdPolicyEngine_SongSkipped() {
  logDeprecated(__func__);
}

void TEAdPolicyEngine_SongStopped() {
  logDeprecated(__func__);
}

void TEAdPolicyEngine_UpdateInitialTrackDataForCurrentStation() {
  logDeprecated(__func__);
}

// A separate function from the one above whose name has an underscore after the prefix; a host may
// refer to either.
void TEAdPolicyEngineReportListeningPresenceEvent() {
  logDeprecated(__func__);
}

void TEAdPolicyEngineSetSponsoredStationIDs() {
  logDeprecated(__func__);
}

void TEAdPolicyEngineSetStationAndInitialTrackData() {
  logDeprecated(__func__);
}
