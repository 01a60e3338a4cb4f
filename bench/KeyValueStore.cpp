#include <semaphore>
#include <stdexcept>

#include "bench/Comparison.h"
#include "bench/TemporaryDirectory.h"
#include "foundation/TEFormat.h"
#include "foundation/TEPropertyList.h"
#include "services/storage/TEPersistenceManager.h"

namespace bench {
namespace {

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
  auto& store = TEPersistenceManager::sharedInstance();
  store.postLoad(TEAdopt(PLURLCreateWithFileSystemPath(TEStdStringToPLString(temporaryDirectory().native()))),
                 10 << 20);
  const TEArray value = adCacheState();

  static std::binary_semaphore answered(0);
  bool failed = false;
  int i = 0;
  for (auto _ : state) {
    store.setValue(TEFormat("key %d", i++ % kKeyCount), value, [&](PLStringRef, PLTypeRef, PLErrorRef error) {
      failed = error != nullptr;
      answered.release();
    });
    answered.acquire();
    if (failed) throw std::runtime_error("The store failed");
  }
}

/// This database lies on the same disk as the store's, and both keep SQLite's default journal and syncing.
void insertRow(benchmark::State& state) {
  TESQLiteDatabase database;
  if (!database.open(temporaryDirectory() / "bare.db")) throw std::runtime_error(database.errorMessage());
  database.execute("create table if not exists bare (key text primary key, value blob)");
  TESQLiteStatement insert = database.prepare("insert or replace into bare values (?1, ?2)");
  const TEData value = TEPLPropertyListCreateData(adCacheState());

  int i = 0;
  for (auto _ : state) {
    const std::string key = "key " + std::to_string(i++ % kKeyCount);
    if (!insert.bindText("?1", key) || !insert.bindBlob("?2", TEPLDataBytes(value)) || !insert.run()) {
      throw std::runtime_error(database.errorMessage());
    }
  }
}

const Declared kSet({.name = "key-value set / SQLite insert of the same bytes",
                     .figure = setValue,
                     .baseline = insertRow,
                     .target = costAtMost(1.5)});

}  // namespace
}  // namespace bench
