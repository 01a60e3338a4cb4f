// The stored forms of one account.
#include <charconv>
#include <stdexcept>

#include "identity/TEFiniteNumber.h"
#include "identity/TERedaction.h"
#include "identity/TETarnRecord.h"
#include "identity/TETevraIDRecord.h"

namespace {

// These strings are the stored format: changing one hides that entry in accounts already saved.
constinit const TEKey kTarnKey{"kTETarnRecord_TarnKey"};
constinit const TEKey kUnder13Key{"kTETarnRecord_AccountIsU13Key"};
constinit const TEKey kSegmentDataKey{"kTETarnRecord_SegmentDataKey"};
constinit const TEKey kSegmentDataTimeKey{"kTETarnRecord_SegmentDataTimestampKey"};
constinit const TEKey kStoreStatusKey{"kTETarnRecord_LastDorranLimitAdTrackingResponseKey"};
constinit const TEKey kLimitAdTrackingKey{"kTETarnRecord_LimitAdTrackingEnabledKey"};
constinit const TEKey kChangeTimestampKey{"kTETarnRecord_LimitAdTrackingTimestampKey"};
constinit const TEKey kSettledTimestampKey{"kTETarnRecord_LimitAdTrackingPOSTTimestampKey"};
constinit const TEKey kTevraIDRecordsKey{"kTETarnRecord_TevraIDRecordsKey"};

/// The key's leading integer, or 0.
TEAdServerClientKind kindForKey(PLStringRef key) {
  const std::string text = TEPLStringDescription(key);
  int32_t number = 0;
  // A key such as "12x" gives 12. Without digits, or on overflow, from_chars leaves the 0 in
  // place.
  std::from_chars(text.data(), text.data() + text.size(), number);
  return TEAdServerClientKind{number};
}

}  // namespace

// A damaged age flag, limit state or set of records rejects the account; the other fields fall
// back to a default.
TETarnRecord::TETarnRecord(PLStringRef tarn, const TEDictionary& stored) : TETarnRecord(tarn) {
  isUnder13_ = TEPLDictionaryGetBoolOrThrow(stored, kUnder13Key, "Invalid U13 status.");
  // Text and time are taken together or not at all. Without them the time stays 0, so the account
  // counts as due for a fresh request.
  if (const auto time = TEFiniteNumber(stored, kSegmentDataTimeKey); time && stored.string(kSegmentDataKey)) {
    segmentData_ = stored.string(kSegmentDataKey);
    segmentDataTime_ = *time;
  }
  // Unrecognized keeps a pending choice from being POSTed until the store has answered.
  storeStatus_ = TEOptInStatus{stored.int32(kStoreStatusKey).value_or(kTEOptInStatus_Unrecognized)};
  isLimitAdTrackingEnabled_ =
      TEPLDictionaryGetBoolOrThrow(stored, kLimitAdTrackingKey, "Invalid limit ad tracking status.");
  // With both time stamps missing, 0 equals 0 and the choice counts as settled, and a differing
  // store choice with a later time replaces it.
  changeTimestamp_ = TEFiniteNumber(stored, kChangeTimestampKey).value_or(0.0);
  settledTimestamp_ = TEFiniteNumber(stored, kSettledTimestampKey).value_or(0.0);

  const TEDictionary records = stored.dictionary(kTevraIDRecordsKey);
  if (!records) throw std::runtime_error("Invalid Tevra ID records.");
  // These come last because they retain the account, after which it is too late to throw.
  loadTevraIDRecords(records);
}

// The third-party entry gives both the account's own fields and the Default record, the
// first-party one the Ruvo record. The store status stays unrecognized, so nothing is POSTed
// before a segment answer has set it.
TETarnRecord::TETarnRecord(PLStringRef tarn, const TEDictionary& thirdParty, const TEDictionary& firstParty)
    : TETarnRecord(tarn) {
  isUnder13_ = thirdParty.flag(PLSTR("AccountIsU13"));
  segmentData_ = thirdParty.string(PLSTR("SegmentInfo"));
  // Text without a date is kept here, with its time left at 0 so that a refresh is due.
  if (const auto date = TEFiniteNumber(thirdParty, PLSTR("SegmentDate")); date && segmentData_) {
    segmentDataTime_ = TEUnixToAbsoluteTime(*date);
  }
  // The old entry holds consent, which is the opposite of the limit.
  isLimitAdTrackingEnabled_ = !thirdParty.flag(PLSTR("OptIn"));
  changeTimestamp_ = TEFiniteNumber(thirdParty, PLSTR("OptOutTimestamp")).value_or(0.0);
  segmentRefreshTimer_.setLogCategoryAndName(TELogCategory::TevraID, "Segment data refresh");

  loadTevraIDRecord(TEAdServerClientKind::Default, thirdParty);
  if (firstParty) loadTevraIDRecord(TEAdServerClientKind::Ruvo, firstParty);
}

void TETarnRecord::loadTevraIDRecords(const TEDictionary& stored) {
  for (const auto& [key, value] : TEPLDictionaryToMap(stored)) {
    const auto name = TECast<PLStringRef>(key);
    const TEDictionary record = TEDictionary::from(value);
    if (!name) {
      // A bad entry is skipped so that the others still load.
      TELog(TELogCategory::Internal, "Invalid Tevra ID record key '%@' handling Tarn %@", key, tarn_);
    } else if (!record) {
      TELog(TELogCategory::Internal, "Invalid Tevra ID record '%@ => %@' handling Tarn %@", key,
            TEDescribedWithoutTokens(value), tarn_);
    } else {
      loadTevraIDRecord(kindForKey(name), record);
    }
  }
}

void TETarnRecord::loadTevraIDRecord(TEAdServerClientKind kind, const TEDictionary& stored) {
  try {
    // Two keys with the same number, such as "1" and "01", reach the same kind, and when both load
    // the one read later wins.
    tevraIDRecords_.insert_or_assign(kind, TEMake<TETevraIDRecord>(this, kind, stored));
  } catch (const std::runtime_error&) {
    // The kind is then simply missing, and tevraIDRecordForClientType makes a new record when next
    // asked for it.
    TELog(TELogCategory::TevraID, "Invalid Tevra ID record '%s' handling Tarn %@; record will be dropped.",
          TEAdServerClientKindName(kind), tarn_);
  }
}

TEDictionary TETarnRecord::serialize() const {
  const TEMutableDictionary records = TEPLDictionaryCreateMutable();
  // The kind's number as text is what kindForKey reads back.
  for (const auto& [kind, record] : tevraIDRecords_) records.set(TEFormat("%d", kind), record->serialize());

  TEMutableDictionary stored = TEPLDictionaryCreateMutable({{kTarnKey, tarn_},
                                                            {kUnder13Key, isUnder13_},
                                                            {kStoreStatusKey, storeStatus_},
                                                            {kLimitAdTrackingKey, isLimitAdTrackingEnabled_},
                                                            {kChangeTimestampKey, changeTimestamp_},
                                                            {kSettledTimestampKey, settledTimestamp_},
                                                            {kTevraIDRecordsKey, records}});
  // Without text the time is left out as well, matching the constructor, which ignores either
  // alone.
  if (segmentData_) {
    stored.set(kSegmentDataKey, segmentData_);
    stored.set(kSegmentDataTimeKey, segmentDataTime_);
  }
  return stored;
}
