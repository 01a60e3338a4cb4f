/*
 * Keeps running totals of listening seconds and the dates of the last ads, and turns them into
 * slot request fields. An open interval begins at listeningStartTime_, and accrueListeningTime
 * moves its length into the totals. Starting, stopping and building a slot request all accrue
 * first, so that no time is lost or counted twice. The time is credited to the station that
 * client_ holds at that moment, so an interval must be accrued before the station changes.
 */
#include "policy/TEListeningTimes.h"

#include <algorithm>
#include <cstdlib>

#include "identity/TETevraIDManager.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

constinit const TEKey kTEPolicyEngineRecordTimeSinceLastAudioAd{"kTEPolicyEngineRecordTimeSinceLastAudioAd"};
constinit const TEKey kTEPolicyEngineRecordTimeSinceLastVideoAd{"kTEPolicyEngineRecordTimeSinceLastVideoAd"};
constinit const TEKey kTEPolicyEngineRecordTimeSinceLastStationEntryAd{
    "kTEPolicyEngineRecordTimeSinceLastStationEntryAd"};
constinit const TEKey kTEPolicyEngineRecordListeningTimeSinceLastSlotRequest{
    "kTEPolicyEngineRecordListeningTimeSinceLastSlotRequest"};
constinit const TEKey kTEPolicyEngineRecordLastAudioAdTimestamp{"kTEPolicyEngineRecordLastAudioAdTimestamp"};
constinit const TEKey kTEPolicyEngineRecordLastVideoAdTimestamp{"kTEPolicyEngineRecordLastVideoAdTimestamp"};
constinit const TEKey kTEPolicyEngineRecordListeningTimeSinceLastStationEntryAdByStation{
    "kTEPolicyEngineRecordListeningTimeSinceLastStationEntryAdByStation"};

constexpr size_t kMaximumStationKeyLength = 254;

}  // namespace

// If listening is already under way, the time so far is counted before the start moves to now.
// Setting the start alone would lose it.
void TEListeningTimes::startListening() {
  accrueListeningTime();
  listeningStartTime_ = PLAbsoluteTimeGetCurrent();
}

void TEListeningTimes::stopListening() {
  accrueListeningTime();
  listeningStartTime_.reset();
}

// Adds the time since the start to the totals and moves the start to now, so the interval stays
// open. With a start of 1000, a call at 1030 adds 30 and another at 1045 adds 15. Had the clock
// been set back to 990 instead, nothing would be added and counting would go on from 990.
void TEListeningTimes::accrueListeningTime() {
  if (!listeningStartTime_) return;
  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  // The date may have been set back meanwhile.
  const double seconds = std::max(0.0, now - std::exchange(*listeningStartTime_, now));

  sinceLastAudioAd_ += seconds;
  sinceLastVideoAd_ += seconds;
  sinceLastSlotRequest_ += seconds;
  sinceLastStationEntryAd_ += seconds;
  // A station without an entry is skipped, not added. Entries come from resetForStationEntryAd and
  // from the stored record.
  const auto station = sinceLastStationEntryAdByStation_.find(client_.station.identifier);
  if (station != sinceLastStationEntryAdByStation_.end()) station->second += seconds;

  TETevraIDManager_AddListeningTime(seconds);
  TELog(TELogCategory::PolicyEngine, "%@: Accumulated %0.2lfs of time.", client_.bundleID, seconds);
}

// An interval that is still open keeps its start, so its whole length is added at the next
// accrual, including the part before this call.
void TEListeningTimes::resetForAd(TECreativeType creativeType) {
  const bool isVideo = creativeType == kTECreativeType_Video;
  (isVideo ? sinceLastVideoAd_ : sinceLastAudioAd_) = 0;
  (isVideo ? lastVideoAdTimestamp_ : lastAudioAdTimestamp_) = PLAbsoluteTimeGetCurrent();
}

void TEListeningTimes::resetForStationEntryAd(int64_t stationIdentifier) {
  sinceLastStationEntryAd_ = 0;
  sinceLastStationEntryAdByStation_[stationIdentifier] = 0;
  TELog(TELogCategory::PolicyEngine, "%@: Resetting listening time since last station entry ad for station %lld",
        client_.bundleID, stationIdentifier);
}

// Accruing first brings the open interval into the fields. With 120 seconds since an audio ad and
// 300 since a video ad, the time since any ad is 120. Only the slot request total is set to zero
// here; the others wait for an ad.
TEMutableDictionary TEListeningTimes::takeSlotRequestFields(int64_t stationIdentifier) {
  accrueListeningTime();
  TEMutableDictionary fields = TEPLDictionaryCreateMutable({
      {keys::listeningTimeSinceLastAd, sinceLastAd()},
      {keys::listeningTimeSinceLastAudioAd, sinceLastAudioAd_},
      {keys::listeningTimeSinceLastVideoAd, sinceLastVideoAd_},
      {keys::listeningTimeSinceLastSlotRequest, std::exchange(sinceLastSlotRequest_, 0)},
      {keys::listeningTimeSinceLastStationEntryAd, sinceLastStationEntryAd_},
  });

  const auto station = sinceLastStationEntryAdByStation_.find(stationIdentifier);
  if (station != sinceLastStationEntryAdByStation_.end()) {
    fields.set(keys::listeningTimeSinceLastStationEntryAdForCurrentStation, station->second);
  }

  // The date of the last ad of either kind is sent only when both kinds have played. After an
  // audio ad alone, the request carries just the audio date.
  const bool hadAudioAd = lastAudioAdTimestamp_ > 0;
  const bool hadVideoAd = lastVideoAdTimestamp_ > 0;
  if (hadAudioAd) fields.set(keys::lastAudioAdTimestamp, TEAbsoluteToUnixTime(lastAudioAdTimestamp_));
  if (hadVideoAd) fields.set(keys::lastVideoAdTimestamp, TEAbsoluteToUnixTime(lastVideoAdTimestamp_));
  if (hadAudioAd && hadVideoAd) {
    fields.set(keys::lastAdTimestamp, TEAbsoluteToUnixTime(std::max(lastAudioAdTimestamp_, lastVideoAdTimestamp_)));
  }
  return fields;
}

// Only accrued time is stored. An open interval and its start are left out.
TEMutableDictionary TEListeningTimes::serialize() const {
  const TEMutableDictionary stations = TEPLDictionaryCreateMutable();
  for (const auto& [identifier, seconds] : sinceLastStationEntryAdByStation_) {
    stations.set(TEFormat("%lld", identifier), seconds);
  }
  return TEPLDictionaryCreateMutable({
      {kTEPolicyEngineRecordTimeSinceLastAudioAd, sinceLastAudioAd_},
      {kTEPolicyEngineRecordTimeSinceLastVideoAd, sinceLastVideoAd_},
      {kTEPolicyEngineRecordTimeSinceLastStationEntryAd, sinceLastStationEntryAd_},
      {kTEPolicyEngineRecordListeningTimeSinceLastSlotRequest, sinceLastSlotRequest_},
      {kTEPolicyEngineRecordLastAudioAdTimestamp, lastAudioAdTimestamp_},
      {kTEPolicyEngineRecordLastVideoAdTimestamp, lastVideoAdTimestamp_},
      {kTEPolicyEngineRecordListeningTimeSinceLastStationEntryAdByStation, stations},
  });
}

// A missing or negative duration becomes 0. The timestamps need no such limit, since any value
// that is not positive already means never.
void TEListeningTimes::restore(const TEDictionary& stored) {
  const auto duration = [&](PLStringRef key) { return std::max(0.0, stored.number(key).value_or(0)); };
  sinceLastAudioAd_ = duration(kTEPolicyEngineRecordTimeSinceLastAudioAd);
  sinceLastVideoAd_ = duration(kTEPolicyEngineRecordTimeSinceLastVideoAd);
  sinceLastStationEntryAd_ = duration(kTEPolicyEngineRecordTimeSinceLastStationEntryAd);
  sinceLastSlotRequest_ = duration(kTEPolicyEngineRecordListeningTimeSinceLastSlotRequest);
  lastAudioAdTimestamp_ = stored.number(kTEPolicyEngineRecordLastAudioAdTimestamp).value_or(0);
  lastVideoAdTimestamp_ = stored.number(kTEPolicyEngineRecordLastVideoAdTimestamp).value_or(0);
  restoreStations(stored.dictionary(kTEPolicyEngineRecordListeningTimeSinceLastStationEntryAdByStation));
}

// Reverses the "%lld" of serialize, so the key "42" becomes station 42 again. An entry with an
// unusable key or value is skipped and the rest are kept. The map is not cleared first.
void TEListeningTimes::restoreStations(const TEDictionary& stations) {
  for (const auto& [key, value] : TEPLDictionaryToMap(stations)) {
    const auto identifier = TEPLStringToStdString(TECast<PLStringRef>(key));
    const auto seconds = TEPLNumberGetDouble(value);
    if (!identifier || identifier->size() > kMaximumStationKeyLength || !seconds) continue;
    sinceLastStationEntryAdByStation_[std::strtoll(identifier->c_str(), nullptr, 10)] = *seconds;
  }
}

TEString TEListeningTimes::description() const {
  return TEFormat(
      "accumulated time: since any ad=%0.1lfs, since audio ad=%0.1lfs, since video ad=%0.1lfs, "
      "since station entry ad=%0.1lf",
      sinceLastAd(), sinceLastAudioAd_, sinceLastVideoAd_, sinceLastStationEntryAd_);
}
