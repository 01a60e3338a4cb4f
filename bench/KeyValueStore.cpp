/*
 * Compares setting a value in the key-value store with inserting the same value through a prepared
 * SQLite statement. Both write one value at a time and wait until it is done before the next,
 * going round 16 keys. The store answers through a callback, so the benchmark's thread waits on a
 * semaphore for it.
 */
#include <semaphore>

#include "bench/support/Comparison.h"
#include "bench/support/Host.h"
#include "foundation/TEFormat.h"
#include "foundation/TEPropertyList.h"
#include "services/storage/TEPersistenceManager.h"
#include "tests/support/Sandbox.h"

namespace bench {
namespace {

// From the 17th write on, each write replaces an existing key, so the tables do not grow with the
// number of iterations.
constexpr int kKeyCount = 16;

/// About as much as the state of an ad cache.
TEArray adCacheState() {
  TEMutableArray ads = TEPLArrayCreateMutable();
  for (int i = 0; i < 20; ++i) {
    ads.append(TEPLDictionaryCreateMutable({{"uniqueIdentifier", TEPLCreateUUIDString()},
                                            {"expirationDate", 1e9 + i},
                                            {"creativeURL", TEFormat("https://cdn.example.com/ads/%d.mp3", i)}}));
  }
  return ads;
}

void setValue(benchmark::State& state) {
  // Static, because this function is called again for each repetition, while the session is to be
  // started once.
  static const Session session;
  static std::binary_semaphore answered(0);
  auto& store = TEPersistenceManager::sharedInstance();
  const TEArray value = adCacheState();

  bool failed = false;
  int i = 0;
  for (auto _ : state) {
    // The callback refers to locals of this function, which is sound because each iteration waits
    // for it below. The semaphore also makes its write to `failed` visible here.
    store.setValue(TEFormat("key %d", i++ % kKeyCount), value, [&](PLStringRef, PLTypeRef, PLErrorRef error) {
      failed = error != nullptr;
      answered.release();
    });
    answered.acquire();
    require(!failed, "The store failed");
  }
}

/// This database lies on the same disk as the store's, and both keep SQLite's default journal and syncing.
void insertRow(benchmark::State& state) {
  TESQLiteDatabase database;
  require(database.open(test::sandbox() / "bare.db"), "The bare database did not open");
  // The file may still be there from an earlier call, with its table and rows; hence "if not
  // exists" here and "or replace" below.
  database.execute("create table if not exists bare (key text primary key, value blob)");
  TESQLiteStatement insert = database.prepare("insert or replace into bare values (?1, ?2)");
  // Serialized and prepared once, before the clock starts. The store is handed the array itself
  // each time, so any work it does to turn it into bytes counts as its own.
  const TEData value = TEPLPropertyListCreateData(adCacheState());

  int i = 0;
  for (auto _ : state) {
    const std::string key = "key " + std::to_string(i++ % kKeyCount);
    require(insert.bindText("?1", key) && insert.bindBlob("?2", TEPLDataBytes(value)) && insert.run(),
            "The bare insert failed");
  }
}

const Declared kSet(timed({.name = "key-value set / SQLite insert of the same bytes",
                           .figure = setValue,
                           .baseline = insertRow,
                           .target = costAtMost(1.5)}));

}  // namespace
}  // namespace bench
