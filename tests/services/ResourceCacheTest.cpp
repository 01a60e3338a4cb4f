#include <TevraCore/TEResourceCache.h>

#include <future>
#include <map>
#include <mutex>
#include <set>

#include "adserver/events/TECoreAnalytics.h"
#include "foundation/TEPropertyList.h"
#include "services/storage/TEResourceCache.h"
#include "tests/support/Files.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Relaunch.h"
#include "tests/support/Sandbox.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::Pair;
using testing::SizeIs;

constexpr char kSite[] = "https://cdn.example.com/";
constexpr char kIndexName[] = "tevrakit.resourcecache.index.plist";

struct Options {
  const char* ad = nullptr;
  double lifetime = 3600;
  bool diskOnly = false;
};

/// Resources are named by their URL's path.
class ResourceCache : public testing::Test {
 protected:
  struct SpaceRequest {
    int32_t number;
    PLIndex length;
    std::string url;
  };

  ResourceCache() { create_directories(directory); }
  void TearDown() override { clock.settle(); }

  void start() { TEResourceCacheConfigureCacheDirectory(fileURL(directory)); }

  static TEURL urlOf(const std::string& name) { return url(kSite + name); }

  std::future<bool> beginStore(PLURLRef url, PLDataRef data, const Options& options = {}) {
    auto* const promise = new std::promise<bool>;
    auto stored = promise->get_future();
    TEResourceCacheSetDataForURL(
        data, url, PLSTR("image/png"), clock.now() + options.lifetime, options.ad ? string(options.ad) : nullptr,
        options.diskOnly,
        [](void* context, PLURLRef, bool result) {
          std::unique_ptr<std::promise<bool>>(static_cast<std::promise<bool>*>(context))->set_value(result);
        },
        promise);
    return stored;
  }

  bool store(const std::string& name, std::string_view content, const Options& options = {}) {
    return beginStore(urlOf(name), bytes(content), options).get();
  }

  static TEDictionary lookUp(const std::string& name) {
    return TEAdopt(TEResourceCacheCopyCachedDataForURL(urlOf(name)));
  }

  static std::string contentOf(const std::string& name) {
    return std::string(TEPLDataBytes(lookUp(name).data(PLSTR("kTEResourceCacheDataKey"))));
  }

  static std::filesystem::path fileOf(const std::string& name) {
    return pathOf(lookUp(name).value(PLSTR("kTEResourceCacheFileURLKey")));
  }

  /// What the ad server would be told.
  static std::vector<std::string> reported() {
    std::vector<std::string> names;
    for (const TEDictionary& entry : TEResourceCacheCopyEntriesDescription().all<TEDictionary>()) {
      names.push_back(text(entry.string(PLSTR("URL"))).substr(std::strlen(kSite)));
    }
    return names;
  }

  /// The contents of the resource files.
  std::multiset<std::string> files() {
    clock.settle();
    std::multiset<std::string> contents;
    for (const auto& file : std::filesystem::directory_iterator(directory)) {
      if (file.path().filename() != kIndexName) contents.insert(readFile(file));
    }
    return contents;
  }

  TEMutableDictionary readIndex() {
    return TEMutableDictionary::from(
        TEPLPropertyListCreateWithData(bytes(readFile(directory / kIndexName)), kPLMutableContainers));
  }

  /// One field of each "scalarMetrics" or "distributionMetrics" entry, by the metric's name without its prefix.
  static std::map<std::string, double> metrics(const TEDictionary& report, const char* kind, const char* field) {
    std::map<std::string, double> values;
    for (const TEDictionary& entry : report.array(string(kind)).all<TEDictionary>()) {
      const std::string name = text(entry.string(PLSTR("metric")));
      values[name.substr(std::strlen("resource-cache."))] = entry.number(string(field)).value_or(-1);
    }
    return values;
  }

  TEDictionary takeMetricsReport() {
    clock.advance(1min);
    return TEDispatchSyncMemberCall(TECoreAnalytics::sharedInstance(), &TECoreAnalytics::copyReport);
  }

  void askForSpace() {
    TEResourceCacheSetDiskSpaceRequestHandler(
        [](void* context, int32_t number, PLIndex length, PLURLRef url) {
          auto& self = *static_cast<ResourceCache*>(context);
          const std::lock_guard guard(self.lock);
          self.spaceRequests.push_back({number, length, text(PLURLGetString(url))});
        },
        this);
  }

  const std::filesystem::path directory = sandbox() / "ad resources";
  ManualClock clock;
  LogRecorder log;
  std::mutex lock;
  std::vector<SpaceRequest> spaceRequests;
};

TEST_F(ResourceCache, FindsAResourceUnderAnySpellingOfItsURLUntilItExpires) {
  start();
  const auto data = TEAdopt(PLDataCreateMutableCopy(bytes("pixels")));
  auto stored = beginStore(url("HTTPS://CDN.Example.com/old/../a.png"), data, {.ad = "ad-1", .lifetime = 60});
  PLDataAppendBytes(data, "changed later", 13);
  ASSERT_TRUE(stored.get());

  EXPECT_THAT(lookUp("./a.png"), AllOf(HasEntry("kTEResourceCacheDataKey", bytes("pixels")),
                                       HasEntry("kTEResourceCacheMIMETypeKey", "image/png"),
                                       HasEntry("kTEResourceCacheAdIdentifierKey", "ad-1"),
                                       HasEntry("kTEResourceCacheExpirationDateKey", clock.now() + 60)));
  EXPECT_EQ(readFile(fileOf("a.png")), "pixels");
  EXPECT_FALSE(lookUp("A.png"));
  EXPECT_THAT(TEResourceCacheCopyEntriesDescription(),
              IsValue(array({dictionary({{"URL", "https://cdn.example.com/a.png"},
                                         {"adIdentifier", "ad-1"},
                                         {"expirationDate", TEUnixTimeNow() + 60}})})));

  clock.advance(60s);
  EXPECT_FALSE(lookUp("a.png"));
  EXPECT_THAT(files(), IsEmpty());
  EXPECT_FALSE(TEResourceCacheCopyEntriesDescription());
}

TEST_F(ResourceCache, KeepsItsFilesAcrossARelaunch) {
  launch({.isKilled = true}, [&] {
    start();
    store("image", "pixels", {.ad = "ad-1"});
    store("video", "frames", {.diskOnly = true});
    store("brief", "words", {.lifetime = 30});
    askForSpace();
    beginStore(urlOf("unanswered"), bytes("never written"));
    clock.settle();
  });
  betweenLaunches([&] {
    EXPECT_EQ(readIndex().size(), 3);
    EXPECT_THAT(readFile(directory / kIndexName), testing::Not(testing::HasSubstr("pixels")));
  });
  launch({.after = 1min}, [&] {
    start();
    EXPECT_THAT(files(), ElementsAre("frames", "pixels"));
    EXPECT_THAT(lookUp("image"), AllOf(HasEntry("kTEResourceCacheDataKey", bytes("pixels")),
                                       HasEntry("kTEResourceCacheAdIdentifierKey", "ad-1")));
    EXPECT_THAT(lookUp("video"), HasEntry("kTEResourceCacheDataKey", nullptr));
    EXPECT_EQ(readFile(fileOf("video")), "frames");

    // The restored files count towards the limit.
    TEResourceCacheConfigureLimits(11, 11, 11);
    EXPECT_THAT(files(), SizeIs(1));
    TEResourceCacheClearCache();
    EXPECT_THAT(files(), IsEmpty());
    EXPECT_THAT(readIndex(), IsValue(dictionary()));
    EXPECT_THAT(log.assertions(), IsEmpty());
  });
}

TEST_F(ResourceCache, ServesNothingWithoutADirectory) {
  EXPECT_FALSE(store("video", "frames", {.diskOnly = true}));
  EXPECT_TRUE(store("image", "pixels"));
  EXPECT_FALSE(lookUp("image"));
  EXPECT_THAT(reported(), ElementsAre("image"));

  start();
  EXPECT_THAT(reported(), IsEmpty());
  EXPECT_THAT(readIndex(), IsValue(dictionary()));

  store("image", "pixels");
  TEResourceCacheConfigureCacheDirectory(nullptr);
  EXPECT_THAT(files(), IsEmpty());
  EXPECT_FALSE(store("video", "frames", {.diskOnly = true}));
}

TEST_F(ResourceCache, AStoreThatFailsStillRemovesTheFormerResource) {
  start();
  TEResourceCacheConfigureLimits(20, 10, 5);
  for (const TEData& data : {bytes("123456"), TEData()}) {
    EXPECT_TRUE(store("image", "12345"));
    EXPECT_FALSE(beginStore(urlOf("image"), data).get());
    EXPECT_THAT(reported(), IsEmpty());
    EXPECT_THAT(files(), IsEmpty());
  }

  EXPECT_FALSE(beginStore(nullptr, bytes("1")).get());
  EXPECT_FALSE(TEResourceCacheCopyCachedDataForURL(nullptr));
  TEResourceCacheSetDataForURL(bytes("1"), urlOf("plain"), nullptr, clock.now() + 1, nullptr, false, nullptr, nullptr);
  EXPECT_EQ(contentOf("plain"), "1");
}

TEST_F(ResourceCache, WritesOnlyWhatTheHostAllowsAndIsStillWanted) {
  start();
  askForSpace();
  std::vector<std::future<bool>> outcomes;
  for (const auto& [name, content] : {std::pair{"a", "replaced"}, {"a", "granted"}, {"b", "refused"}}) {
    outcomes.push_back(beginStore(urlOf(name), bytes(content)));
    clock.settle();
  }
  EXPECT_THAT(spaceRequests, ElementsAre(testing::FieldsAre(1, 8, "https://cdn.example.com/a"),
                                         testing::FieldsAre(2, 7, "https://cdn.example.com/a"),
                                         testing::FieldsAre(3, 7, "https://cdn.example.com/b")));
  EXPECT_FALSE(lookUp("a"));
  EXPECT_THAT(files(), IsEmpty());

  for (const auto& [number, granted] : {std::pair{1, false}, {2, true}, {2, false}, {3, false}, {3, true}, {9, true}}) {
    TEResourceCacheDiskSpaceRequestResponse(number, granted);
  }
  EXPECT_FALSE(outcomes[0].get());
  EXPECT_TRUE(outcomes[1].get());
  EXPECT_FALSE(outcomes[2].get());
  EXPECT_THAT(reported(), ElementsAre("a"));
  EXPECT_THAT(files(), ElementsAre("granted"));

  auto cleared = beginStore(urlOf("c"), bytes("cleared"));
  TEResourceCacheClearCache();
  TEResourceCacheDiskSpaceRequestResponse(4, true);
  EXPECT_FALSE(cleared.get());
  EXPECT_THAT(files(), IsEmpty());
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(ResourceCache, FreesMemoryByExpiryThenByDroppingCopiesThenByEviction) {
  start();
  store("expires", "1111", {.lifetime = 1});
  store("on-disk", "2222");
  writeFile(fileOf("on-disk"), "DISK");
  askForSpace();
  auto pending = beginStore(urlOf("pending"), bytes("3333"));
  clock.advance(2s);

  TEResourceCacheConfigureLimits(8, 8, 0);
  EXPECT_THAT(reported(), ElementsAre("on-disk", "pending"));
  EXPECT_EQ(contentOf("on-disk"), "2222");

  TEResourceCacheConfigureLimits(4, 4, 0);
  EXPECT_THAT(reported(), ElementsAre("on-disk", "pending"));
  TEResourceCacheConfigureLimits(8, 8, 0);
  EXPECT_EQ(contentOf("on-disk"), "DISK");

  TEResourceCacheConfigureLimits(3, 3, 0);
  EXPECT_THAT(reported(), testing::Not(Contains("pending")));
  TEResourceCacheDiskSpaceRequestResponse(3, true);
  EXPECT_FALSE(pending.get());
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(ResourceCache, MakesRoomOnDiskAtTheExpenseOfOtherAds) {
  start();
  TEResourceCacheConfigureLimits(1, 1, 8);
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) store(name, "1", {.ad = "old"});
  for (const char* name : {"s", "t", "u", "v", "w", "x", "y", "z"}) store(name, "2", {.ad = "new"});
  EXPECT_THAT(reported(), ElementsAre("s", "t", "u", "v", "w", "x", "y", "z"));
  EXPECT_THAT(log.lines("TevraResourceCacheLogging"), IsEmpty());

  EXPECT_TRUE(store("one-more", "3", {.ad = "new"}));
  EXPECT_THAT(files(), AllOf(SizeIs(8), Contains("3")));
  EXPECT_THAT(log.lines("TevraResourceCacheLogging"),
              ElementsAre("Evicting a cache entry for the same identifier (new) as a current storage attempt!"));
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(ResourceCache, ALookUpSurvivesEvictingTheVeryResourceItReadsBack) {
  start();
  TEResourceCacheConfigureLimits(4, 4, 0);
  store("wanted", "1111");
  askForSpace();

  // Which of the two gives way is up to chance, so this goes on until it has been the one that is looked up.
  int32_t requestNumber = 1;
  for (bool isHit = true; isHit;) {
    auto pending = beginStore(urlOf("pending"), bytes("2222"));
    isHit = lookUp("wanted");
    TEResourceCacheDiskSpaceRequestResponse(++requestNumber, false);
    EXPECT_FALSE(pending.get());
  }
  EXPECT_THAT(files(), IsEmpty());
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(ResourceCache, EvictsWhatTheServerNames) {
  start();
  for (const char* name : {"a", "b"}) store(name, name, {.ad = "ad-1"});
  store("c", "c", {.ad = "ad-2"});
  for (const char* name : {"d", "e"}) store(name, name);

  auto& cache = TEResourceCache::sharedInstance();
  TEDispatchAsyncMemberCall(cache, &TEResourceCache::evictAdIdentifiers, array({7, "ad-1", "unknown"}));
  TEDispatchAsyncMemberCall(cache, &TEResourceCache::evictURLs,
                            array({7, "https://cdn.example.com/d", "https://CDN.example.com/e"}));
  EXPECT_THAT(files(), ElementsAre("c", "e"));
  EXPECT_EQ(readIndex().size(), 2);
}

TEST_F(ResourceCache, CountsItsLookUpsAndWhyEachResourceLeft) {
  start();
  TEResourceCacheConfigureLimits(1, 1, 1);
  store("a", "1");
  lookUp("a");
  store("b", "2");
  lookUp("a");
  store("a", "3");
  store("a", "4", {.lifetime = 10});
  clock.advance(10s);
  lookUp("a");
  store("c", "5");
  TEResourceCacheClearCache();

  const TEDictionary report = takeMetricsReport();
  EXPECT_THAT(metrics(report, "scalarMetrics", "count"),
              ElementsAre(Pair("evicted", 2), Pair("evicted.client-request", 1), Pair("evicted.expired", 1),
                          Pair("evicted.out-of-space", 2), Pair("evicted.replaced", 1), Pair("hit", 1), Pair("miss", 2),
                          Pair("miss-after-eviction", 1), Pair("stored", 5)));
  EXPECT_THAT(metrics(report, "distributionMetrics", "average"),
              ElementsAre(Pair("access-count", testing::DoubleNear(0.2, 1e-6)), Pair("age", 2),
                          Pair("last-access-interval", 0)));
}

TEST_F(ResourceCache, RemembersOnlyItsLatestThousandEvictionsForSpace) {
  TEResourceCacheConfigureLimits(1, 1, 1);
  for (int number = 0; number < 1100; ++number) store(std::to_string(number), "1");
  for (int number = 0; number < 1100; ++number) lookUp(std::to_string(number));
  EXPECT_THAT(metrics(takeMetricsReport(), "scalarMetrics", "count"), Contains(Pair("miss-after-eviction", 1000)));
}

TEST_F(ResourceCache, ForgetsAResourceWhoseFileCannotBeWrittenOrReadBack) {
  start();
  TEResourceCacheConfigureLimits(6, 6, 0);
  store("missing", "pixels");
  remove(fileOf("missing"));
  store("cut", "frames");
  writeFile(fileOf("cut"), "fra");
  store("in-memory", "sounds");

  EXPECT_FALSE(lookUp("missing"));
  EXPECT_FALSE(lookUp("cut"));
  EXPECT_THAT(reported(), ElementsAre("in-memory"));

  writeFile(sandbox() / "file", "");
  TEResourceCacheConfigureCacheDirectory(fileURL(sandbox() / "file" / "below"));
  EXPECT_FALSE(store("image", "pixels"));
  EXPECT_THAT(reported(), IsEmpty());
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(ResourceCache, NamesItsFilesByUUIDAndAHarmlessExtension) {
  start();
  const std::pair<std::string, const char*> cases[] = {
      {"a.tar.gz?v=1.2", "\\.gz"},
      {"v1.2/plain", ""},
      {"a.%2F%2E%2E%2F%2E%2E%2Fescaped", "(\\.[^/]*)?"},
      {"a." + std::string(300, 'x'), ""},
  };
  for (const auto& [name, extension] : cases) {
    ASSERT_TRUE(store(name, "content")) << name;
    EXPECT_EQ(fileOf(name).parent_path(), directory);
    EXPECT_THAT(fileOf(name).filename(), MatchesRegex(std::string("[-0-9A-Fa-f]{36}") + extension));
  }
}

TEST_F(ResourceCache, TouchesNoFileThatADamagedIndexNames) {
  const std::string here = text(PLURLGetString(fileURL(directory)));
  create_directories(directory / "below");
  create_directories(sandbox() / "ad resources 2");
  const std::filesystem::path bystanders[] = {sandbox() / "secret", sandbox() / "ad resources 2" / "secret",
                                              directory / "below" / "secret", directory / "secret",
                                              directory / "tevrakit.persistence.db"};
  for (const auto& file : bystanders) writeFile(file, "secret");
  writeFile(directory / "sound", "pixels");

  const auto entry = [&](const std::string& file, const char* key = "", const TEBoxed& value = nullptr) {
    const TEMutableDictionary result = dictionary({{"kTEResourceCacheUUIDKey", TEPLCreateUUIDString()},
                                                   {"kTEResourceCacheDiskPathKey", file},
                                                   {"kTEResourceCacheLengthKey", 6},
                                                   {"kTEResourceCacheExpirationDateKey", clock.now() + 60}});
    result.set(string(key), value);
    return result;
  };
  const TEArray damaged = array({
      entry(text(PLURLGetString(fileURL(sandbox() / "secret")))),
      entry(here + "/../secret"),
      entry(here + "/..%2Fsecret", "kTEResourceCacheExpirationDateKey", 0),
      entry(here + "%202/secret"),
      entry(here + "/below/secret"),
      entry(here + "/.."),
      entry(here + "/"),
      entry(here + "/tevrakit.persistence.db"),
      entry("secret"),
      entry(here + "/secret", "kTEResourceCacheLengthKey", -6),
      entry(here + "/secret", "kTEResourceCacheLengthKey", INT64_MAX),
      entry(here + "/secret", "kTEResourceCacheExpirationDateKey", "tomorrow"),
      entry(here + "/secret", "kTEResourceCacheUUIDKey"),
      entry(here + "/secret", "kTEResourceCacheDiskPathKey", 7),
      "no dictionary",
  });
  const TEMutableDictionary index = dictionary(
      {{"https://cdn.example.com/sound", entry(here + "/sound", "kTEResourceCacheDataKey", bytes("planted"))}});
  for (const PLTypeRef value : damaged) index.set(TEFormat("%s%ld", kSite, index.size()), value);
  writeFile(directory / kIndexName, TEPLDataBytes(TEPLPropertyListCreateData(index)));

  start();
  EXPECT_THAT(reported(), ElementsAre("sound"));
  EXPECT_EQ(contentOf("sound"), "pixels");
  TEResourceCacheConfigureCacheDirectory(nullptr);
  clock.settle();
  for (const auto& file : bystanders) EXPECT_TRUE(exists(file)) << file;

  for (const TEData& content : {bytes("garbage"), TEPLPropertyListCreateData(damaged)}) {
    writeFile(directory / kIndexName, TEPLDataBytes(content));
    start();
    EXPECT_THAT(reported(), IsEmpty());
    EXPECT_THAT(readIndex(), IsValue(dictionary()));
    TEResourceCacheConfigureCacheDirectory(nullptr);
    clock.settle();
  }
  EXPECT_THAT(log.assertions(), IsEmpty());
}

}  // namespace
}  // namespace test
