// How ads change in a cache and leave it, and what of it the next launch finds.
#include <cmath>

#include "services/storage/TEPersistenceManager.h"
#include "tests/end_to_end/AdCacheFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

using namespace testing;

class CachedAds : public AdCacheFixture {
 protected:
  /// Fills the cache and leaves no impression out. Its minimum interval is over afterwards.
  void fillWith(std::initializer_list<TEBoxed> ads, std::string_view rest = "{}") {
    answerOnce(ads, rest);
    startWith({});
    TEAdServerReturnImpression(deliveredAd());
    clock.advance(30s);
  }

  /// Has the server say this, a JSON object, to the cache.
  void tell(std::string_view message) {
    server.answerOnce(kBatch, response(message));
    const int32_t request = forceBatchRequest();
    clock.settle();
    TEAdServerCancelRequest(request);
  }

  /// The total of a counter in all the reports so far.
  PLIndex counted(const char* metric) {
    clock.advance(1min);
    TEAdServerFlushEvents();
    PLIndex total = 0;
    for (const TEDictionary& report : sent(kTERequestType_LogAggregateMetrics)) {
      for (const TEDictionary& counter : report.array(keys::scalarMetrics).all<TEDictionary>()) {
        if (text(counter.string(keys::metric)) == metric) total += counter.integer(keys::count).value_or(0);
      }
    }
    return total;
  }
};

TEST_F(CachedAds, TakeTheServersUpdates) {
  fillWith({bannerAd("ended", R"({"priority": 3})"), bannerAd("extended", R"({"priority": 2})"), bannerAd("raised")});
  tell(R"({"adUpdates": [{"uniqueIdentifier": "raised", "priority": 9},
                         {"uniqueIdentifier": "extended", "impressionCountAdjustment": 2},
                         {"uniqueIdentifier": "ended", "expirationDate": "-1"}]})");
  EXPECT_THAT(drain(), ElementsAre("raised", "extended", "extended", "extended"));
}

TEST_F(CachedAds, ServeAWaitingRequestAfterAResponseThatOnlyUpdatesThem) {
  fillWith({bannerAd("a")});
  EXPECT_EQ(nextAd(), "a");
  answerOnce({}, R"({"adUpdates": [{"uniqueIdentifier": "a", "impressionCountAdjustment": 1}]})");
  EXPECT_EQ(nextAd(), "a");

  // An update that does not help is followed by another batch request.
  clock.advance(30s);
  answerOnce({}, R"({"adUpdates": [{"uniqueIdentifier": "a", "priority": 1}]})");
  answerOnce({bannerAd("b")});
  const int32_t request = requestAd();
  clock.advance(30s);
  EXPECT_EQ(outcome(request), "b");
}

TEST_F(CachedAds, AreListedInTheNextBatchRequestWithNoCountBelowZeroUntilUsedUp) {
  const double expiration = std::floor(TEUnixTimeNow()) + 3600;
  const TEMutableDictionary overdrawn = bannerAd("overdrawn", R"({"priority": 1})");
  const TEMutableDictionary plenty = bannerAd("plenty", R"({"priority": 2, "impressionCount": 5})");
  for (const TEMutableDictionary& ad : {overdrawn, plenty}) ad.set(keys::expirationDate, expiration);
  fillWith({overdrawn, plenty, bannerAd("used", R"({"priority": 3})")});
  const TEString used = deliveredAd();
  TEAdServerAdShouldImpress(used);
  TEAdServerReturnImpression(used);
  EXPECT_EQ(nextAd(), "plenty");
  tell(R"({"adUpdates": [{"uniqueIdentifier": "overdrawn", "impressionCountAdjustment": -3}]})");

  clock.advance(30s);
  forceBatchRequest();
  const auto listed = [&](const char* name, int priority, int remaining) {
    return dictionary({{"uniqueIdentifier", name},
                       {"expirationDate", expiration},
                       {"priority", priority},
                       {"remainingImpressionCount", remaining}});
  };
  EXPECT_THAT(lastBatchRequest(), HasEntry("cachedAds", array({listed("plenty", 2, 4), listed("overdrawn", 1, 0)})));
}

TEST_F(CachedAds, AreEvictedByTheServerWithTheirResourcesEvenInAnErrorResponse) {
  fillWith({bannerAd("twice"), bannerAd("kept"), bannerAd("twice")});
  TEResourceCacheConfigureCacheDirectory(fileURL(sandbox()));
  const auto resource = [](const std::string& name) { return url("http://example.test/" + name); };
  for (const char* name : {"twice", "kept", "by-url"}) {
    TEResourceCacheSetDataForURL(bytes("image"), resource(name), PLSTR("image/png"), clock.now() + 3600, string(name),
                                 false, nullptr, nullptr);
  }
  clock.settle();

  tell(
      R"({"error": "NO_QUALIFIED", "adsToEvict": ["twice", "unknown"], "URLsToEvict": ["http://example.test/by-url"]})");
  EXPECT_EQ(lastBatchRequest().array(keys::resourceCacheEntries).size(), 3);
  EXPECT_THAT(drain(), ElementsAre("kept"));
  for (const std::string name : {"twice", "kept", "by-url"}) {
    EXPECT_EQ(TEAdopt(TEResourceCacheCopyCachedDataForURL(resource(name))) != nullptr, name == "kept") << name;
  }
}

TEST_F(CachedAds, AreDiscardedAndCountedOnceTheyCannotImpressBeforeTheyExpire) {
  fillWith({bannerAd("expired", R"({"expirationDate": "+20", "impressionCount": 2})"),
            bannerAd("ten-left", R"({"expirationDate": "+40", "impressionCount": 3})"),
            bannerAd("twenty-left", R"({"expirationDate": "+50"})"),
            bannerAd("needs-thirty", R"({"expirationDate": "+50", "bannerImpressionThreshold": 30})"),
            bannerAd("undated", R"({"expirationDate": null})")});
  EXPECT_THAT(drain(), ElementsAre("twenty-left"));
  TEAdServerClearCaches();
  EXPECT_EQ(counted("ad-cache.unused-impression-expired.Banner"), 7);
}

TEST_F(CachedAds, AreAtMostTheBestFifty) {
  std::vector<TEDictionary> ads;
  for (int i = 0; i < 53; ++i) ads.push_back(bannerAd(std::to_string(i), R"({"priority": )" + std::to_string(i) + "}"));
  startWith(ads);
  const std::vector<std::string> names = drain();
  ASSERT_THAT(names, SizeIs(50));
  EXPECT_EQ(names.back(), "3");
  EXPECT_EQ(counted("ad-cache.discard-cache-limit.Banner"), 3);
}

constexpr LaunchOptions kKilled{.isKilled = true};

class StoredAds : public CachedAds {
 protected:
  void awaitSave() { clock.advance(6s); }

  /// Puts a state where the banner cache of this client, which must not have been used yet, will look for it.
  void store(const std::string& client, const TEValue& state) {
    TEPersistenceManager::sharedInstance().setValue(string("AdCache|" + client + "|" + server.url() + "|0|"), state);
  }
};

TEST_F(StoredAds, AreServedAfterAKillWithTheirCountsTurnsRulesAndBatch) {
  launch(kKilled, [&] {
    fillWith({bannerAd("a", R"({"impressionCount": 3})"), bannerAd("b", R"({"impressionCount": 2})"),
              bannerAd("ruled-out", R"({"excludeTag": ["quiet"], "expirationDate": "+90000"})"),
              bannerAd("brief", R"({"priority": 1, "expirationDate": "+40"})")},
             R"({"batchId": "night", "tagTransformations": [{"requiredTags": ["late"], "resultTags": ["quiet"]}]})");
    const TEString a = deliveredAd();
    TEAdServerAdShouldImpress(a);
    TEAdServerReturnImpression(a);
    awaitSave();
  });
  launch({.after = 1h}, [&] {
    // Neither a user nor the server is needed, and a request may come before the store is open.
    const AdRequest late{.tags = array({"late"})};
    const int32_t early = requestAd(late);
    EXPECT_EQ(outcome(early), "waiting");
    setCacheDirectory();
    EXPECT_EQ(outcome(early), "b");
    clock.advance(1s);
    const TEString a = deliveredAd(late);
    clock.advance(1s);
    EXPECT_THAT(drain(late), ElementsAre("b", "a"));
    EXPECT_THAT(sent(kBatch), IsEmpty());

    TEAdServerAdShouldImpress(a);
    TEAdServerAdShouldImpress(TEAdData_AdIdentifier(answers(early).at(0).ad));
    const auto IsNumber = [](int sequence) {
      return HasPart(keys::metaData, AllOf(HasEntry("batchId", "night"), HasEntry("messageSequence", sequence)));
    };
    EXPECT_THAT(sent(kTERequestType_LogImpression), UnorderedElementsAre(IsNumber(1), IsNumber(2)));
  });
}

TEST_F(StoredAds, DoNotComeBackOnceRemoved) {
  const std::function<void(PLStringRef)> removals[] = {
      TEAdServer_EvictAd,
      [&](PLStringRef) { TEAdServerClearCaches(); },
      [&](PLStringRef) { tell(R"({"adsToEvict": ["a"]})"); },
  };
  for (const auto& remove : removals) {
    launch({.after = 1h, .isKilled = true}, [&] {
      startWith({bannerAd("a", R"({"impressionCount": 9})")});
      const TEString impression = deliveredAd();
      clock.advance(1min);
      remove(impression);
      awaitSave();
    });
    launch({.after = 1h, .isKilled = true}, [&] {
      startWith({});
      EXPECT_EQ(nextAd(), "error 1");
    });
  }
}

TEST_F(StoredAds, KeepTheServersIntervalAndTheUnfilledRequestsThroughAKill) {
  launch(kKilled, [&] {
    answerOnce({bannerAd("expired", R"({"expirationDate": "-1"})")}, R"({"minimumIntervalBeforeNextRequest": 600})");
    start();
    EXPECT_EQ(nextAd(), "error 1");
    clock.advance(100s);
  });
  launch({.after = 100s}, [&] {
    startWith({bannerAd("a")});
    const int32_t request = requestAd();
    clock.advance(399s);
    EXPECT_THAT(log.lines(), Contains(EndsWith("Cache in server-requested backoff for 400.0 more seconds.")));
    EXPECT_EQ(outcome(request), "waiting");
    clock.advance(1s);
    EXPECT_EQ(outcome(request), "a");
    EXPECT_THAT(lastBatchRequest(), HasPart(keys::requestProperties, HasEntry("unfilledClientCount", 2)));
  });
}

TEST_F(StoredAds, HoldTheirCacheForTheServersIntervalThroughAKillButNeverForMoreThanADay) {
  launch(kKilled, [&] {
    start();
    // As a launch that took any interval may have left it.
    store("hoarded",
          dictionary({{"kTEAdCacheLastResponseTimeKey", clock.now()}, {"kTEAdCacheMinimumRequestIntervalKey", 1e9}}));
    answerOnce({bannerAd("expired", R"({"expirationDate": "-1"})")}, R"({"minimumIntervalBeforeNextRequest": 30})");
    EXPECT_EQ(nextAd(), "error 1");
    awaitSave();
  });
  launch({.after = 4s}, [&] {
    // Ten seconds after both were stored.
    startWith({bannerAd("b")});
    const int32_t paced = requestAd();
    const int32_t hoarded = requestAd({.bundleID = string("hoarded")});
    clock.advance(20s - 10ms);
    EXPECT_EQ(outcome(paced), "waiting");
    clock.advance(20ms);
    EXPECT_EQ(outcome(paced), "b");

    clock.advance(24h - 30s - 20ms);
    EXPECT_EQ(outcome(hoarded), "waiting");
    clock.advance(20ms);
    EXPECT_EQ(outcome(hoarded), "b");
    EXPECT_THAT(log.lines(), AllOf(Contains(EndsWith("backoff for 20.0 more seconds.")),
                                   Contains(EndsWith("backoff for 86390.0 more seconds."))));
  });
}

TEST_F(StoredAds, ThatAreDamagedAreDroppedOneByOne) {
  start();
  const auto storedAd = [](const char* name, const TEBoxed& count) {
    return dictionary(
        {{"uniqueIdentifier", name}, {"impressionCount", count}, {"expirationDate", TEUnixTimeNow() + 99}});
  };
  const TEMutableDictionary odd = storedAd("odd", 2);
  odd.merge(parseObject(R"({"priority": 1, "_private_SharedData": 7, "_private_LastAccessedTime": "never",
                            "_private_CheckedOutImpressions": {"lost": 7}})"));
  store(text(kClient),
        dictionary({{"kTEAdCacheQueueKey", array({"text", storedAd("bad", "x"), storedAd("sound", 1), odd})},
                    {"kTEAdCacheTagTransformationsKey", json(R"([7, {"requiredTags": 7}])")}}));
  EXPECT_EQ(nextAd({.tags = array({"tag"})}), "odd");
  EXPECT_EQ(nextAd(), "sound");
  EXPECT_THAT(log.lines(), Contains(HasSubstr("Persisted ad appears to be malformed")).Times(2));
}

TEST_F(StoredAds, InADamagedStateNeverKeepTheCacheFromFetching) {
  startWith({bannerAd("fresh")});
  const TEValue states[] = {
      array({"no dictionary"}),
      json(R"({"kTEAdCacheQueueKey": {}, "kTEAdCacheLastResponseTimeKey": "now", "kTEAdCacheUnfilledAdSpacesKey": 7})"),
      json(R"({"kTEAdCacheConsecutiveErrorsKey": 1e300, "kTEAdCacheAccumulatedUnfilledClientCountKey": 2147483647})"),
      json(R"({"kTEAdCacheConsecutiveErrorsKey": -5, "kTEAdCacheUnfilledAdSpacesKey": [{"tags": 7}]})"),
      dictionary({{"kTEAdCacheLastResponseTimeKey", clock.now() + 1e9}, {"kTEAdCacheMinimumRequestIntervalKey", 30}}),
      dictionary({{"kTEAdCacheLastResponseTimeKey", double{NAN}},
                  {"kTEAdCacheMinimumRequestIntervalKey", double{NAN}},
                  {"kTEAdCacheAccumulatedUnfilledDurationKey", double{NAN}}}),
  };
  for (int i = 0; const TEValue& state : states) {
    const std::string client = "client." + std::to_string(++i);
    store(client, state);
    const int32_t request = requestAd({.bundleID = string(client)});
    clock.advance(30s);
    EXPECT_EQ(outcome(request), "fresh") << state;
  }
  EXPECT_THAT(log.lines(), Contains(HasSubstr("Malformed persisted ads")).Times(1));
}

TEST_F(StoredAds, ReportStoredUnfilledAdSpacesUntilAResponseComes) {
  startWith({});
  store(text(kClient), json(R"({"kTEAdCacheUnfilledAdSpacesKey": [{"stationID": 7}]})"));
  server.answerOnce(kBatch, status(500));
  for (const PLIndex expected : {1, 1, 0}) {
    nextAd();
    EXPECT_EQ(lastBatchRequest().array(keys::unfilledAdSpaces).size(), expected);
    clock.advance(1h);
  }
}

}  // namespace
}  // namespace test
