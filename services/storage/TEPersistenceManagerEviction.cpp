// Keeping the store's database within its maximum size.
#include "services/storage/TEPersistenceManager.h"

bool TEPersistenceManager::evictExpired() {
  TESQLiteStatement& eviction = statements_.expirationEviction;
  if (!eviction.bindDouble(":now", PLAbsoluteTimeGetCurrent())) {
    return fail("Unable to bind current time for persisted storage: %s");
  }
  return eviction.run() || fail("Eviction of expired entries failed: %s");
}

bool TEPersistenceManager::evictKey(const std::string& key) {
  TESQLiteStatement& eviction = statements_.eviction;
  if (!eviction.bindText(":key", key)) {
    return fail("Unable to bind '%s' as eviction key for persisted storage: %s", key);
  }
  return eviction.run() || fail("Eviction of key '%s' failed: %s", key);
}

TEPersistenceManager::Outcome TEPersistenceManager::evictToFit(int64_t requiredBytes, std::string_view lastKey) {
  if (requiredBytes > maximumSize_) {
    TELog(TELogCategory::Persistence, "Unable to free up %ld bytes of space; cache maximum size is %ld.", requiredBytes,
          maximumSize_);
    return Outcome::NoRoom;
  }
  if (!evictExpired()) return Outcome::Failed;

  const PLAbsoluteTime start = PLAbsoluteTimeGetCurrent();
  int64_t size = databaseSize();
  if (size + requiredBytes <= maximumSize_) return Outcome::Done;

  while (size + requiredBytes > maximumSize_) {
    TELog(TELogCategory::Persistence, "[Evict] Database is %ld bytes, max is %ld bytes, required space is %ld bytes.",
          size, maximumSize_, requiredBytes);
    if (const Outcome outcome = evictLeastRecentlyUsed(lastKey); outcome != Outcome::Done) return outcome;

    const int64_t formerSize = std::exchange(size, databaseSize());
    TELog(TELogCategory::Persistence, "[Evict] Recovered %ld bytes through eviction.", formerSize - size);
  }
  TELog(TELogCategory::Persistence,
        "[Evict] Finished successful eviction request in %0.3lfs; database is %ld / %ld bytes.",
        PLAbsoluteTimeGetCurrent() - start, size, maximumSize_);
  return Outcome::Done;
}

TEPersistenceManager::Outcome TEPersistenceManager::evictLeastRecentlyUsed(std::string_view lastKey) {
  // By row number, because a damaged file can hold rows that no key finds.
  TESQLiteStatement eviction = database_->prepare(
      "delete from key_value_store where rowid = "
      "(select rowid from key_value_store order by key is :last, access_time limit 1);");
  if (!eviction || !eviction.bindText(":last", lastKey) || !eviction.run()) {
    fail("Failed to run eviction command: %s");
    return Outcome::Failed;
  }
  if (database_->changedRows() == 0) {
    TELog(TELogCategory::Internal, "[Evict] Unable to evict; no entries in cache.");
    return Outcome::NoRoom;
  }
  return Outcome::Done;
}

std::optional<int64_t> TEPersistenceManager::entryCount() {
  const auto count = database_->queryInteger("select count(*) from key_value_store;");
  if (!count) fail("Unable to retrieve count of key-value entries: %s");
  return count;
}

std::optional<int64_t> TEPersistenceManager::pragmaValue(const char* name) {
  const auto value = database_->queryInteger((std::string("PRAGMA ") + name + ";").c_str());
  if (!value) fail("Unable to retrieve value for pragma '%s': %s", name);
  return value;
}

int64_t TEPersistenceManager::databaseSize() {
  const int64_t pagesInUse = pragmaValue("page_count").value_or(0) - pragmaValue("freelist_count").value_or(0);
  return pagesInUse * pragmaValue("page_size").value_or(0);
}
