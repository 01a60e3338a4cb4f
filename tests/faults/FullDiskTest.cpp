#include <sys/resource.h>

#include <future>
#include <set>

#include "tests/end_to_end/EventFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

using namespace testing;

constexpr rlim_t kPage = 4096;

/// For as long as it lives, every write beyond that offset of a file fails, even for root. The signal that comes with
/// each failure is left at its default, which ends the process: the library's threads must not take it.
class WriteLimit {
 public:
  explicit WriteLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &former_);
    const rlimit limit{bytes, former_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~WriteLimit() { setrlimit(RLIMIT_FSIZE, &former_); }

 private:
  rlimit former_{};
};

class FullDisk : public EventFixture {
 protected:
  /// Events stay in the queue until a flush.
  void startBatching() {
    TEAdServerEnableBatchedEvents();
    TEResourceCacheConfigureCacheDirectory(fileURL(sandbox()));
    start();
  }

  std::vector<std::string> flushedEvents() {
    TEAdServerFlushEvents();
    return arrived();
  }

  static bool storeResource(const std::string& name, const std::string& content) {
    std::promise<bool> outcome;
    const auto completion = [](void* out, PLURLRef, bool stored) {
      static_cast<std::promise<bool>*>(out)->set_value(stored);
    };
    TEResourceCacheSetDataForURL(bytes(content), resourceURL(name), nullptr, PLAbsoluteTimeGetCurrent() + 86400,
                                 nullptr, false, completion, &outcome);
    ManualClock::settle();
    return outcome.get_future().get();
  }

  static TEDictionary resource(const std::string& name) {
    return TEAdopt(TEResourceCacheCopyCachedDataForURL(resourceURL(name)));
  }

  static std::set<std::filesystem::path> files() {
    std::set<std::filesystem::path> paths(std::filesystem::directory_iterator(sandbox()), {});
    paths.erase(sandbox() / "tevrakit.persistence.db-journal");
    return paths;
  }

  static auto ReportsAFailedSave() { return Contains(StartsWith("Unable to serialize event data for persistence")); }

 private:
  static TEURL resourceURL(const std::string& name) { return url("http://127.0.0.1/" + name); }
};

/// The parameter is the number of pages that a file may have. A save fails at once, in its journal, or halfway through
/// the database.
class FullDiskAt : public FullDisk, public WithParamInterface<rlim_t> {};

TEST_P(FullDiskAt, IsReportedAndHarmsNeitherServingNorWhatWasStored) {
  const std::string large(20 * kPage, 'x');
  launch([&] {
    startBatching();
    obtainAd();
    clock.advance(1min);
    report("earlier");
    EXPECT_TRUE(storeResource("earlier", "image"));
    clock.advance(1min);
  });

  launch({.isKilled = true}, [&] {
    const auto filesBefore = files();
    const WriteLimit limit(GetParam() * kPage);
    startBatching();
    report(large);
    clock.advance(1min);
    EXPECT_THAT(log.lines(), ReportsAFailedSave());
    EXPECT_FALSE(storeResource("later", large));

    EXPECT_TRUE(obtainAd());
    EXPECT_TRUE(obtainAd({.type = kTECreativeType_Audio}));
    EXPECT_THAT(resource("earlier"), HasEntry("kTEResourceCacheDataKey", bytes("image")));
    EXPECT_FALSE(resource("later"));
    EXPECT_EQ(files(), filesBefore);
    // What could not be saved is still sent.
    EXPECT_THAT(flushedEvents(), Contains(large));
    EXPECT_THAT(log.assertions(), IsEmpty());
  });

  launch([&] {
    startBatching();
    EXPECT_TRUE(obtainAd());
    EXPECT_THAT(sent(kTERequestType_AdBatch), IsEmpty());
    EXPECT_THAT(resource("earlier"), HasEntry("kTEResourceCacheDataKey", bytes("image")));
    EXPECT_THAT(flushedEvents(), ElementsAre("earlier"));
  });
}

INSTANTIATE_TEST_SUITE_P(Pages, FullDiskAt, Values(0, 1, 8), PrintToStringParamName());

// The second launch begins by deleting the expired ad, whose pages lie beyond the limit. It can neither finish that
// nor roll it back, so nothing can be read until there is room again.
TEST_F(FullDisk, ThatKeepsTheStoredEventsFromBeingReadDoesNotCostThem) {
  const std::string large(20 * kPage, 'x');
  launch([&] {
    startBatching();
    server.answer(kOrdinary, status(500));
    report(large);
    clock.advance(5s);
    server.setAds({bannerAd("a", R"({"humanReadableName": ")" + std::string(2 * kPage, 'a') + R"("})")});
    obtainAd();
    clock.advance(5s);
  });

  launch({.after = 48h, .isKilled = true}, [&] {
    {
      const WriteLimit limit(16 * kPage);
      startBatching();
      clock.advance(1min);
      EXPECT_THAT(log.lines(), Contains(StartsWith("Lookup of key 'kTEAdServerEventPersistenceKey' failed")));
    }
    report("later");
    clock.advance(1min);
  });

  launch([&] {
    startBatching();
    EXPECT_THAT(flushedEvents(), UnorderedElementsAre(large, "later"));
  });
}

}  // namespace
}  // namespace test
