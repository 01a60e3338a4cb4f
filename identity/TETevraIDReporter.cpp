#include "identity/TETevraIDReporter.h"

#include "foundation/TECoreConfiguration.h"
#include "foundation/TETimeZone.h"
#include "identity/TETevraIDManager.h"
#include "identity/TETevraIDRecord.h"
#include "identity/upcalls.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

constexpr double kMinimumSegmentUpdateInterval = 86400.0;

constinit const TEKey kSegmentDataTimeKey{"kTETevraIDRecord_LastSentSegmentDataTimestampKey"};
// Read, but not written: each launch may send new data once.
constinit const TEKey kSegmentTransmitTimeKey{"kTETevraIDRecord_LastSentSegmentDataTransmitTimestampKey"};
constinit const TEKey kLimitAdTrackingTimeKey{"kTETevraIDRecord_LastSentLimitAdTrackingTimestampKey"};
constinit const TEKey kLimitAdTrackingStatusKey{"kTETevraIDRecord_LastSentLimitAdTrackingStatusKey"};

}  // namespace

void TETevraIDReporter::load(const TEDictionary& stored) {
  sent_ = {.segmentDataTime = stored.number(kSegmentDataTimeKey).value_or(0.0),
           .segmentTransmitTime = stored.number(kSegmentTransmitTimeKey).value_or(0.0),
           .limitAdTrackingTime = stored.number(kLimitAdTrackingTimeKey).value_or(0.0),
           .limitAdTrackingStatus = stored.flag(kLimitAdTrackingStatusKey)};
}

void TETevraIDReporter::loadPreOrmondData(const TEDictionary& stored) {
  sent_.limitAdTrackingStatus = stored.flag(PLSTR("LastOptInReportedToTevra"));
}

void TETevraIDReporter::save(const TEMutableDictionary& stored) const {
  stored.set(kSegmentDataTimeKey, sent_.segmentDataTime);
  stored.set(kLimitAdTrackingTimeKey, sent_.limitAdTrackingTime);
  stored.set(kLimitAdTrackingStatusKey, sent_.limitAdTrackingStatus);
}

void TETevraIDReporter::sendSegmentData() {
  if (!isSegmentUpdateDue()) return;

  const TEDictionary update = makeSegmentUpdate();
  TELog(TELogCategory::TevraID, "%s: Sending segment data to Tevra. (encrypted Tevra ID: %@)", record_.description(),
        TEPLDataHexDescription(record_.tevraIDData()));
  record_.sendServerRequest(
      kTERequestType_SegmentUpdate, update,
      [this, tevraID = TEString(record_.tevraID()), time = record_.account().segmentDataTime()](
          const TEServerRequest& request) { segmentDataRequestFinished(!request.error(), tevraID, time); });
  sent_.segmentTransmitTime = PLAbsoluteTimeGetCurrent();
  TETevraIDManager::sharedInstance().scheduleSave();
}

void TETevraIDReporter::resendSegmentData() {
  sent_.segmentDataTime = 0;
  sent_.segmentTransmitTime = 0;
  sendSegmentData();
}

bool TETevraIDReporter::isSegmentUpdateDue() const {
  const TETarnRecord& account = record_.account();
  return account.isCurrentAccount() && !account.isWaitingForStore() &&
         sent_.segmentDataTime < account.segmentDataTime() &&
         PLAbsoluteTimeGetCurrent() - sent_.segmentTransmitTime >= kMinimumSegmentUpdateInterval;
}

TEDictionary TETevraIDReporter::makeSegmentUpdate() const {
  const TECoreConfiguration& configuration = TEConfiguration();
  const TETarnRecord& account = record_.account();
  return TEPLDictionaryCreateMutable({
      {keys::deviceID, sendsDeviceIdentifier_ ? configuration.deviceIdentifier.get() : nullptr},
      {keys::advertisingIdentifier, configuration.advertisingIdentifier.get()},
      {keys::TevraID, record_.tevraIDData()},
      {keys::segmentInfo, TEDeviceIsOptedOut() ? nullptr : account.segmentData()},
      {keys::isFirstPartyIdentifier, record_.kind() == TEAdServerClientKind::Ruvo},
      {keys::MelodanRefreshTime, TEAbsoluteToUnixTime(account.segmentDataTime())},
      {keys::updateSentTime, TEUnixTimeNow()},
      {keys::timezone, TEHoursAheadOfUTC()},
      {keys::osVersionAndBuild, configuration.osVersionAndBuild.get()},
      {keys::localeIdentifier, TEAdopt(PLLocaleCopyCurrentIdentifier())},
  });
}

void TETevraIDReporter::segmentDataRequestFinished(bool succeeded, PLStringRef tevraID,
                                                   PLAbsoluteTime segmentDataTime) {
  if (succeeded) {
    sendsDeviceIdentifier_ = false;
    // An update for an identifier that has been replaced meanwhile says nothing about its successor.
    if (PLEqual(tevraID, record_.tevraID())) sent_.segmentDataTime = segmentDataTime;
  }
  sendSegmentData();
  TETevraIDManager::sharedInstance().scheduleSave();
}

void TETevraIDReporter::sendLimitAdTrackingStatus() {
  const TETarnRecord& account = record_.account();
  if (account.isPlaceholder() || !account.isCurrentAccount()) return;

  const bool isOptedOut = account.isLimitAdTrackingEnabled() || TEDeviceIsOptedOut();
  const TEData tevraID = record_.tevraIDData();
  if (sent_.limitAdTrackingTime == 0) {
    TELog(TELogCategory::TevraID,
          "[%s] Limit Ad Tracking status has never been sent to Tevra; sending now. (encrypted Tevra ID: %@)",
          record_.description(), TEPLDataHexDescription(tevraID));
  } else if (isOptedOut != sent_.limitAdTrackingStatus) {
    TELog(TELogCategory::TevraID,
          "[%s] Current Limit Ad Tracking status %d is different than the last status sent to Tevra; sending now. "
          "(encrypted Tevra ID: %@)",
          record_.description(), isOptedOut, TEPLDataHexDescription(tevraID));
  } else {
    return;
  }

  upcalls::enqueueEventRequest(
      nullptr, kTERequestType_OptOut,
      TEPLDictionaryCreateMutable({{keys::TevraID, tevraID},
                                   {keys::optedOutStatus, isOptedOut},
                                   {keys::transmitTimestamp, TEUnixTimeNow()},
                                   {keys::statusChangeTimestamp, account.limitAdTrackingTimestamp()},
                                   {keys::timezone, TEHoursAheadOfUTC()}}));
  sent_.limitAdTrackingStatus = isOptedOut;
  sent_.limitAdTrackingTime = PLAbsoluteTimeGetCurrent();
  TETevraIDManager::sharedInstance().scheduleSave();
}

void TETevraIDReporter::subscribeToSegments(const TEArray& segmentIdentifiers, bool resetMembership, PLStringRef appID,
                                            PLStringRef appVersion, int32_t runState) const {
  TELog(TELogCategory::TevraID,
        "Subscribing TevraID (%@) to segments (%@). Reset: %d, Client ID: %@, Client Version: %@, Client Run State: %d",
        record_.tevraID(), segmentIdentifiers, resetMembership, appID, appVersion, runState);
  upcalls::enqueueEventRequest(
      appID, kTERequestType_ThirdPartySegmentUpdate,
      TEPLDictionaryCreateMutable(
          {{keys::TevraID, record_.tevraIDData()},
           {keys::segmentIdentifiers, segmentIdentifiers.empty() ? nullptr : segmentIdentifiers.get()},
           {keys::resetSegmentMembership, resetMembership},
           {keys::appID, appID},
           {keys::appVersion, appVersion},
           {keys::runState, runState}}));
}
