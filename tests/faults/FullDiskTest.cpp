#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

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

/// A small disk for the store, which launches fill and empty. The test's own process mounts it, which needs root.
class SmallDisk {
 public:
  static std::filesystem::path path() { return sandbox() / "disk"; }

  ~SmallDisk() {
    if (isMounted_) umount2(path().c_str(), MNT_DETACH);
  }

  bool mount() {
    std::filesystem::create_directories(path());
    isMounted_ = ::mount("tmpfs", path().c_str(), "tmpfs", 0, "size=1m") == 0;
    return isMounted_;
  }

  /// Until not a page more fits.
  static void fill() {
    const int file = open((path() / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string page(kPage, 'f');
    while (write(file, page.data(), page.size()) > 0) {
    }
    close(file);
  }

  static void makeRoom() { std::filesystem::remove(path() / "filler"); }

 private:
  bool isMounted_ = false;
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

// The second launch delivers the events of the first and uses up its ad while nothing can be written, then has room.
TEST_F(FullDisk, ThatHasRoomAgainLaterInTheLaunchKeepsDeliveredEventsAndUsedAdsFromComingBack) {
  SmallDisk disk;
  if (!currentLaunch() && !disk.mount()) GTEST_SKIP() << "Mounting a small disk needs root.";
  const auto startOnDisk = [&] {
    initialize();
    TEAdServerSetCacheDirectory(fileURL(SmallDisk::path()), 1 << 20);
    setUser();
    clock.settle();
  };

  launch({.isKilled = true}, [&] {
    server.setAds({bannerAd("a")});
    TEAdServerEnableBatchedEvents();
    startOnDisk();
    TEAdServerReturnImpression(deliveredAd());
    clock.advance(10s);
    reportMany(30);
    clock.advance(1min);
  });

  launch({.isKilled = true}, [&] {
    server.setAds({});
    SmallDisk::fill();
    startOnDisk();
    const TEString ad = deliveredAd();
    TEAdServerAdShouldImpress(ad);
    clock.advance(2s);
    TEAdServerReturnImpression(ad);
    report("while full");
    clock.advance(1min);
    EXPECT_THAT(log.lines(), ReportsAFailedSave());
    EXPECT_THAT(arrived(), SizeIs(31));
    EXPECT_THAT(sent(kTERequestType_LogImpression), SizeIs(1));

    SmallDisk::makeRoom();
    clock.advance(2min);
  });

  launch([&] {
    server.setAds({});
    startOnDisk();
    EXPECT_THAT(arrived(), IsEmpty());
    const std::vector<AdAnswer> found = answers(requestAd());
    ASSERT_THAT(found, SizeIs(1));
    EXPECT_FALSE(found[0].ad);
  });
}

}  // namespace
}  // namespace test
