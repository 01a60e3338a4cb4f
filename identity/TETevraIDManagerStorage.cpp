// All accounts as one property list in the host's secure storage.
#include <stdexcept>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPropertyList.h"
#include "identity/TERedaction.h"
#include "identity/TETarnRecord.h"
#include "identity/TETevraIDManager.h"
#include "identity/upcalls.h"

namespace {

constinit const TEKey kStorageKey{"kTETevraIDStorageKey"};
constinit const TEKey kVersionKey{"TevraIDRecordsVersion"};
constinit const TEKey kRecordsKey{"kTETevraIDManager_RecordsKey"};
constinit const TEKey kCurrentVersion{"3"};

template <class... Args>
void clearStoredRecords(const char* reason, const Args&... arguments) {
  TELog(TELogCategory::TevraID, reason, arguments...);
  upcalls::setSecureDataForKey(kStorageKey, nullptr);
}

}  // namespace

void TETevraIDManager::loadRecords() {
  if (TEConfiguration().resetRecordsOnNextLoad.exchange(false)) clearStoredRecords("Resetting TevraID records.");

  const TEData data = upcalls::copySecureDataForKey(kStorageKey);
  if (!data) return TELog(TELogCategory::TevraID, "No persisted Tevra ID data found.");

  const TEValue stored = TEPLPropertyListCreateWithData(data, kPLImmutable);
  TELog(TELogCategory::Internal, "loaded wrapper: %@", TEDescribedWithoutTokens(stored));
  const TEDictionary blob = TEDictionary::from(stored);
  if (!blob) {
    return clearStoredRecords(
        "Invalid or corrupt Tevra ID record data (unable to deserialize data); clearing persisted data.");
  }

  const PLStringRef version = blob.string(kVersionKey);
  if (!version) {
    return clearStoredRecords(
        "Invalid or corrupt Tevra ID record data (no version information present); clearing persisted data.");
  }
  if (!PLEqual(version, kCurrentVersion)) {
    TELog(TELogCategory::TevraID, "Persisted Tevra ID data has an old format; attempting migration.");
    return migrateRecords(version, blob);
  }

  const TEDictionary records = blob.dictionary(kRecordsKey);
  if (!records) return clearStoredRecords("Invalid or corrupt Tevra ID record data; clearing persisted data.");
  for (const auto& [key, value] : TEPLDictionaryToMap(records)) loadRecord(key, value);
}

void TETevraIDManager::loadRecord(PLTypeRef key, PLTypeRef value) {
  const auto tarn = TECast<PLStringRef>(key);
  if (!tarn) return TELog(TELogCategory::TevraID, "Invalid record key %@; skipping.", key);
  const TEDictionary stored = TEDictionary::from(value);
  if (!stored) {
    return TELog(TELogCategory::TevraID, "Invalid record %@ for key %@; skipping.", TEDescribedWithoutTokens(value),
                 key);
  }

  try {
    const auto record = TEMake<TETarnRecord>(tarn, stored);
    addRecord(record);
    TEDispatchAsyncMemberCall(record, &TETarnRecord::start);
  } catch (const std::runtime_error& error) {
    TELog(TELogCategory::TevraID, "Invalid record for Tarn %@: %s", tarn, error.what());
  }
}

void TETevraIDManager::migrateRecords(PLStringRef version, const TEDictionary& blob) {
  if (PLEqual(version, PLSTR("2"))) return migrateVersion2Records(blob);
  clearStoredRecords("Unable to perform migration from version %@; clearing persisted data.", version);
}

void TETevraIDManager::migrateVersion2Records(const TEDictionary& blob) {
  TELog(TELogCategory::TevraID, "Attempting migration of old Tevra ID record data.");
  for (const auto& [key, value] : TEPLDictionaryToMap(blob)) {
    const auto tarn = TECast<PLStringRef>(key);
    const TEDictionary thirdParty = TEDictionary::from(value);
    if (!tarn) {
      TELog(TELogCategory::TevraID, "Ignoring key '%@' during migration; key is not a string.", key);
    } else if (!thirdParty) {
      TELog(TELogCategory::TevraID, "Ignoring key '%@' during migration; value is not a dictionary.", key);
    } else if (TEPLStringDescription(tarn).find("_vossel") != std::string::npos) {
      TELog(TELogCategory::TevraID,
            "Skipping processing of first-party record with key '%@'; will be processed when the third-party record "
            "is found.",
            key);
    } else {
      const TEDictionary firstParty = blob.dictionary(TEFormat("%@_vossel", tarn));
      if (!firstParty) {
        TELog(TELogCategory::TevraID, "Ignoring first party record for '%@'; record appears to be corrupt.", key);
      }
      addRecord(TEMake<TETarnRecord>(tarn, thirdParty, firstParty));
    }
  }
  saveRecords();
}

void TETevraIDManager::saveRecords() const {
  const TEMutableDictionary records = TEPLDictionaryCreateMutable();
  for (const auto& [key, record] : records_) records.set(record->tarn(), record->serialize());
  const TEDictionary blob = TEPLDictionaryCreateMutable({{kVersionKey, kCurrentVersion}, {kRecordsKey, records}});

  TEError error;
  const TEData data = TEPLPropertyListCreateData(blob, &error);
  if (TEAssert(data, "Error serializing the records: %@; %@", TEDescribedWithoutTokens(blob), error)) {
    upcalls::setSecureDataForKey(kStorageKey, data);
  }
}
