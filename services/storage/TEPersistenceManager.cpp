#include "services/storage/TEPersistenceManager.h"

#include "foundation/TEDispatch.h"
#include "foundation/TEErrors.h"
#include "foundation/TEPropertyList.h"
#include "services/storage/TESQLiteTransaction.h"

namespace {

constexpr double kSlowSerializationSeconds = 10;

TEError TEPersistenceCreateError() {
  return TEPLCreateError(TEErrorDomain, kTEErrorStoreUnavailable);
}

void reportSlowSerialization(PLTypeRef value, double seconds) {
  if (const TEArray array = TEArray::from(value)) {
    TEAssert(false, "Attempt to serialize array (count = %ld) for persistence took %lf seconds; threshold is %lf.",
             array.size(), seconds, kSlowSerializationSeconds);
  } else if (const TEDictionary dictionary = TEDictionary::from(value)) {
    TEAssert(false, "Attempt to serialize dictionary (count = %ld) for persistence took %lf seconds; threshold is %lf.",
             dictionary.size(), seconds, kSlowSerializationSeconds);
  } else {
    TEAssert(false, "Attempt to serialize property list for persistence took %lf seconds; threshold is %lf.", seconds,
             kSlowSerializationSeconds);
  }
}

TEData serialize(PLTypeRef value, PLStringRef key) {
  const PLAbsoluteTime start = PLAbsoluteTimeGetCurrent();
  TEError error;
  TEData data = TEPLPropertyListCreateData(value, &error);
  const double seconds = PLAbsoluteTimeGetCurrent() - start;

  if (seconds > kSlowSerializationSeconds) reportSlowSerialization(value, seconds);
  if (!data) TELog(TELogCategory::Internal, "Unable to serialize property list for key '%@': %@", key, error);
  return data;
}

TEValue deserialize(std::string_view bytes, const std::string& key) {
  TEError error;
  TEValue value = TEPLPropertyListCreateWithData(TEPLDataCreate(bytes), kPLMutableContainersAndLeaves, &error);
  if (!value) {
    TELog(TELogCategory::Internal, "Value for key '%s' is not a serialized property list or deserialization failed: %@",
          key, error);
  }
  return value;
}

}  // namespace

void TEPersistenceManager::postLoad(PLURLRef directory, int32_t maximumSize) {
  TEDispatchAsyncMemberCall(this, &TEPersistenceManager::load, directory, maximumSize);
}

void TEPersistenceManager::getValue(PLStringRef key, TEKeyValueCallback callback) {
  if (!TEAssert(key, "Key-value retrieval requires a valid key.")) return;
  if (!TEAssert(callback, "Key-value retrieval requires a valid callback.")) return;
  TEDispatchAsyncMemberCall(this, &TEPersistenceManager::perform, TEMake<Record>(key, std::move(callback)));
}

void TEPersistenceManager::setValue(PLStringRef key, PLTypeRef value, TEKeyValueCallback callback,
                                    PLAbsoluteTime expiration) {
  if (!TEAssert(key, "Key-value storage requires a valid key.")) return;
  auto record = TEMake<Record>(key, std::move(callback));
  record->isStore = true;
  record->value = value;
  record->expiration = expiration;
  TEDispatchAsyncMemberCall(this, &TEPersistenceManager::perform, std::move(record));
}

void TEPersistenceManager::perform(Record* record) {
  if (!isLoaded_) {
    parkedRequests_.emplace_back(record);
    return;
  }
  const bool succeeded = database_ && (record->isStore ? store(*record) : lookup(*record));
  if (!succeeded) record->error = TEPersistenceCreateError();
  record->postCallback();
}

void TEPersistenceManager::performParkedRequests() {
  for (const auto& record : std::exchange(parkedRequests_, {})) perform(record);
}

bool TEPersistenceManager::lookup(Record& record) {
  const auto key = TEPLStringToStdString(record.key);
  if (!TEAssert(key, "Unable to interpret '%@' as a string for lookup.", record.key)) return false;

  TESQLiteStatement& retrieval = statements_.retrieval;
  if (!retrieval.bindText(":key", *key)) {
    return fail("Unable to bind '%s' as lookup key for persisted storage: %s", *key);
  }

  bool succeeded = true;
  bool isDamaged = false;
  const auto step = retrieval.step();
  if (step == TESQLiteStatement::Step::Failed) {
    succeeded = fail("Lookup of key '%s' failed: %s", *key);
  } else if (const auto bytes = step == TESQLiteStatement::Step::Row ? retrieval.blobAt(0) : std::nullopt) {
    record.value = deserialize(*bytes, *key);
    isDamaged = !record.value;
  }
  retrieval.reset();

  if (isDamaged) {
    // It will never read any better, and its owner may be waiting for a sound answer before it stores another.
    evictKey(*key);
    return false;
  }
  updateAccessTime(*key);
  return succeeded;
}

void TEPersistenceManager::updateAccessTime(const std::string& key) {
  if (!statements_.accessTimeUpdate.bindText(":key", key)) {
    fail("Unable to bind '%s' as access time update key for persisted storage: %s", key);
  } else if (!statements_.accessTimeUpdate.run()) {
    fail("Attempt to update the access time for key '%s' failed: %s", key);
  }
}

bool TEPersistenceManager::store(const Record& record) {
  const auto key = TEPLStringToStdString(record.key);
  if (!TEAssert(key, "Unable to interpret '%@' as a string for storage.", record.key)) return false;

  const TEData data = record.value ? serialize(record.value, record.key) : nullptr;
  if (record.value && !data) return false;

  const Outcome outcome = replaceEntry(*key, data, record.expiration);
  if (outcome == Outcome::Done) {
    TELog(TELogCategory::Persistence, "Stored value for '%s'; database is now %ld bytes.", *key,
          [this] { return databaseSize(); });
  } else if (outcome == Outcome::NoRoom) {
    TELog(TELogCategory::Internal, "Unable to free up enough space to store %ld byte value for key '%s'.",
          PLDataGetLength(data), *key);
    // The former value is out of date, and must not come back at the next launch.
    evictKey(*key);
  }
  return outcome == Outcome::Done;
}

TEPersistenceManager::Outcome TEPersistenceManager::replaceEntry(const std::string& key, PLDataRef data,
                                                                 PLAbsoluteTime expiration) {
  const auto writeFailed = [&] {
    fail("Attempt to set value for key '%s' failed: %s", key);
    return Outcome::Failed;
  };

  TESQLiteTransaction transaction(*database_);
  if (!transaction.isOpen()) return writeFailed();

  if (const PLIndex length = PLDataGetLength(data); data && databaseSize() + length > maximumSize_) {
    if (!evictKey(key)) return Outcome::Failed;
    if (const Outcome room = evictToFit(length); room != Outcome::Done) return room;
  }

  if (!bindEntry(key, data, expiration)) return Outcome::Failed;
  if (!statements_.storage.run()) return writeFailed();

  // An entry takes more room than its bytes. It is evicted last, so if nothing is left it did not fit.
  const bool isOverfull = databaseSize() > maximumSize_;
  if (const Outcome room = evictToFit(0, key); room != Outcome::Done) return room;
  if (isOverfull && entryCount() == 0) return Outcome::NoRoom;

  return transaction.commit() ? Outcome::Done : writeFailed();
}

bool TEPersistenceManager::bindEntry(const std::string& key, PLDataRef data, PLAbsoluteTime expiration) {
  TESQLiteStatement& storage = statements_.storage;
  if (!storage.bindText(":key", key)) return fail("Unable to bind '%s' as storage key for persisted storage: %s", key);
  if (!storage.bindDouble(":exp", expiration)) {
    return fail("Unable to bind '%f' as expiration date for persisted storage: %s", expiration);
  }
  if (!data) return storage.bindNull(":val") || fail("Unable to bind NULL as storage data for key '%s': %s", key);
  return storage.bindBlob(":val", TEPLDataBytes(data)) ||
         fail("Unable to bind '%@' as storage data for key '%s': %s", data, key);
}
