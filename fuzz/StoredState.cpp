// Each puts the script's value where the library keeps that kind of state, has it loaded, and then uses it.
#include <fstream>

#include "adserver/cache/TEAdCacheKey.h"
#include "adserver/events/TEEventQueue.h"
#include "foundation/TEFormat.h"
#include "foundation/TEPropertyList.h"
#include "fuzz/Check.h"
#include "fuzz/Targets.h"
#include "identity/TETevraIDManager.h"
#include "services/storage/TEPersistenceManager.h"
#include "tests/support/Sandbox.h"

namespace fuzz {
namespace {

void store(PLStringRef key, PLTypeRef value) {
  TEPersistenceManager::sharedInstance().setValue(key, value);
}

void writeFile(const char* name, std::string_view bytes) {
  std::ofstream(test::sandbox() / name) << bytes;
}

std::vector<TEString> keysOf(PLTypeRef dictionary) {
  std::vector<TEString> keys;
  for (const auto& [key, value] : TEPLDictionaryToMap(TECast<PLDictionaryRef>(dictionary))) {
    keys.emplace_back(TECast<PLStringRef>(key));
  }
  return keys;
}

}  // namespace

void loadAdCache(Host& host) {
  store(TEAdCacheKey(host.client(), nullptr, kTECreativeType_Banner, nullptr).persistenceKey(), host.stored());
  showAds(host);
}

void loadEvents(Host& host) {
  // Or a save that is still to come could replace the value before it is read.
  wait(10s);
  store(PLSTR("kTEAdServerEventPersistenceKey"), host.stored());
  // There is only one queue, and it takes up stored events once in a launch.
  TEEventQueue::sharedInstance().isRestored_ = false;
  TEDispatchAsyncMemberCall(TEEventQueue::sharedInstance(), &TEEventQueue::loadStoredEvents);
  wait(30s);
}

void loadAccounts(Host& host) {
  TEAdServerSetSecureStorageCallbacks(
      [](void*, PLStringRef, PLDataRef) {},
      [](void* stored, PLStringRef) { return TEPLPropertyListCreateData(stored).detach(); },
      const_cast<void*>(host.stored()));
  TEDispatchAsyncMemberCall(TETevraIDManager::sharedInstance(), &TETevraIDManager::loadRecords);
  host.signIn(kUser);
  useAccount(host);

  // The older form has its accounts at the top.
  const TEDictionary top = TEDictionary::from(host.stored());
  for (const TEDictionary& accounts : {top, top.dictionary(PLSTR("kTETevraIDManager_RecordsKey"))}) {
    for (const TEString& tarn : keysOf(accounts)) TETevraID_RemoveRecordForTarn(tarn);
  }
}

void loadRadioClient(Host& host) {
  store(TEFormat("PolicyEngineClientRecord|%@", host.client()), host.stored());
  playRadio(host);
}

void loadResourceIndex(Host& host) {
  writeFile("resource.png", "12345678");
  writeFile("tevrakit.resourcecache.index.plist", TEPLDataBytes(TEPLPropertyListCreateData(host.stored())));
  TEResourceCacheConfigureLimits(16, 20, 40);
  TEResourceCacheConfigureCacheDirectory(host.directory());
  for (const TEString& url : keysOf(host.stored())) {
    PLRelease(TEResourceCacheCopyCachedDataForURL(TEAdopt(PLURLCreateWithString(url))));
  }
  TEResourceCacheSetDataForURL(TEPLDataCreate("sixteen bytes..."), TEStdStringToPLURL("http://ads.invalid/new.png"),
                               nullptr, PLAbsoluteTimeGetCurrent() + 60, PLSTR("coffee"), false, nullptr, nullptr);
  // A batch request lists the resources, and its response can evict them.
  showAds(host);
  TEResourceCacheConfigureCacheDirectory(nullptr);
  settle();
  check(exists(test::sandbox() / "tevrakit.persistence.db"), "no index makes the cache delete another's file");
}

}  // namespace fuzz
