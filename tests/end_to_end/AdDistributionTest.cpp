// Which request gets which ad.
#include <atomic>
#include <cmath>

#include "adserver/cache/TEAdCacheController.h"
#include "adserver/targeting/TETagContext.h"
#include "tests/end_to_end/AdCacheFixture.h"

namespace test {
namespace {

using namespace testing;

using Distribution = AdCacheFixture;

TEST_F(Distribution, GoesByPriorityAndTakesTurnsAmongEqualsUntilTheCountsAreUsed) {
  startWith({
      bannerAd("low", R"({"priority": 1})"),
      bannerAd("late", R"({"priority": 2, "impressionCount": 2})"),
      bannerAd("soon", R"({"priority": 2, "impressionCount": 3, "expirationDate": "+600"})"),
      bannerAd("none", R"({"priority": 9, "impressionCount": 0})"),
      bannerAd("high", R"({"priority": 4294967296, "impressionCount": 2})"),
      bannerAd("twin", R"({"priority": 1})"),
  });
  EXPECT_THAT(drain(), ElementsAre("high", "high", "soon", "late", "soon", "late", "soon", "low", "twin"));
  EXPECT_THAT(sent(kBatch), SizeIs(1));
}

TEST_F(Distribution, ServesWaitingRequestsInOrderFromOneBatchAndFailsTheRest) {
  server.hold(kBatch);
  startWith({bannerAd("second"), bannerAd("first", R"({"priority": 1})")});
  for (const int32_t number : {1, 2, 3}) {
    EXPECT_EQ(requestAd(), number);
    EXPECT_EQ(outcome(number), "waiting");
  }
  server.release(kBatch);
  EXPECT_EQ(outcome(1), "first");
  EXPECT_EQ(outcome(2), "second");
  EXPECT_EQ(outcome(3), "error 1");
  EXPECT_THAT(sent(kBatch), SizeIs(1));
}

TEST_F(Distribution, LetsNoRequestOvertakeOneThatItsFilterKeepsWaiting) {
  startWith({bannerAd("a", R"({"priority": 1, "impressionCount": 5})"), bannerAd("b")});
  const AdRequest onlyB{.filter = [](const TEDictionary& ad) { return text(ad.value(keys::uniqueIdentifier)) == "b"; }};
  const TEString b = deliveredAd(onlyB);
  const int32_t choosy = requestAd(onlyB);
  const int32_t behind = requestAd();
  EXPECT_EQ(outcome(behind), "waiting");

  TEAdServerReturnImpression(b);
  EXPECT_EQ(outcome(choosy), "b");
  EXPECT_EQ(outcome(behind), "a");
}

TEST_F(Distribution, AFilterThatCallsASynchronousFunctionGetsAFailedCheckAndItsVerdictStands) {
  startWith({bannerAd("a", R"({"impressionCount": 5, "expirationDate": "+600"})")});
  const TEString first = deliveredAd();
  ASSERT_GT(TEAdServerTimeUntilAdExpiration(first), 0);

  std::vector<double> answered;  // on the ad server's queue, one filter at a time
  const auto asking = [&](bool verdict) {
    return [&answered, &first, verdict](const TEDictionary&) {
      answered.push_back(TEAdServerTimeUntilAdExpiration(first));
      return verdict;
    };
  };
  EXPECT_EQ(nextAd({.filter = asking(true)}), "a");
  const int32_t refused = requestAd({.filter = asking(false)});
  EXPECT_EQ(outcome(refused), "waiting");
  TEAdServerCancelRequest(refused);
  EXPECT_THAT(answered, AllOf(Not(IsEmpty()), Each(0.0)));
  EXPECT_THAT(log.assertions(), Contains(HasSubstr("work queue tevrakit.adserver came from its own work")));
}

TEST_F(Distribution, KeepsACacheForEachClientServerSectionAndType) {
  startWith({bannerAd("banner"), audioAd("audio")});
  EXPECT_EQ(nextAd(), "banner");
  EXPECT_EQ(nextAd({.bundleID = string("other.client")}), "banner");
  EXPECT_EQ(nextAd({.serverURL = url(server.url() + "/other")}), "banner");
  EXPECT_THAT(server.requests(kBatch).back().target, StartsWith("/other/"));
  EXPECT_EQ(nextAd({.section = string("news")}), "banner");
  EXPECT_THAT(lastBatchRequest(), HasEntry("specification", json(R"({"section": "news", "type": 0})")));
  EXPECT_EQ(TEAdData_CreativeType(obtainAd({.type = kTECreativeType_Audio})), kTECreativeType_Audio);

  // Other ways to name the first cache, whose one impression is out.
  EXPECT_EQ(nextAd({.section = string(""), .serverURL = url(server.url())}), "waiting");
  EXPECT_THAT(sent(kBatch), SizeIs(5));
}

TEST_F(Distribution, SurvivesMissingAndMistypedArguments) {
  startWith({bannerAd("a", R"({"impressionCount": 2})")});
  EXPECT_EQ(requestAd({.bundleID = nullptr}), 0);
  EXPECT_THAT(answers(0), IsEmpty());

  // The ad goes to nobody, but it goes.
  EXPECT_EQ(TEAdServerRequestAd(nullptr, kClient, nullptr, kTECreativeType_Banner, nullptr, nullptr), 1);
  const TEValue wrong = bytes("wrong");
  EXPECT_THAT(drain({.section = static_cast<PLStringRef>(wrong.get()),
                     .serverURL = static_cast<PLURLRef>(wrong.get()),
                     .tags = static_cast<PLArrayRef>(wrong.get())}),
              ElementsAre("a"));

  TEAdServerReturnImpression(nullptr);
  TEAdServerReturnImpression(PLSTR("unknown"));
  TEAdServer_SetPropertiesForAdRequest(99, nullptr, dictionary(), nullptr);
  EXPECT_EQ(TEAdData_AdIdentifier(nullptr), nullptr);
  EXPECT_EQ(TEAdData_CreativeType(dictionary({{"adType", "Audio"}})), kTECreativeType_Banner);
  clock.settle();
  EXPECT_THAT(log.assertions(), ElementsAre("Ad requests require a valid bundle ID"));
}

TEST_F(Distribution, ToASlotTakesTheBestOfSeveralCachesAndNoneForANegativeCount) {
  startWith({audioAd("audio", R"({"priority": 2})"), audioAd("worst"), videoAd("video", R"({"priority": 3})"),
             videoAd("excluded", R"({"priority": 9, "excludeTag": ["jazz"]})")});
  const std::vector types{kTECreativeType_Audio, kTECreativeType_Video};
  for (const TECreativeType type : types) TEAdServerReturnImpression(deliveredAd({.type = type}));
  const auto checkOut = [&](int32_t count) {
    return TEDispatchSyncFunction(TEAdServerQueue(), [&] {
      return TEAdCacheController::checkOutAdsForSlot(kClient, nullptr, nullptr, *TEMake<TETagContext>(array({"jazz"})),
                                                     count, types);
    });
  };

  EXPECT_THAT(checkOut(-1).ads, IsEmpty());
  const TESlotCheckout checkout = checkOut(2);
  EXPECT_THAT(checkout.ads, ElementsAre(HasEntry("uniqueIdentifier", "video"), HasEntry("uniqueIdentifier", "audio")));
  EXPECT_EQ(checkout.tagMismatchCount, 1);
  EXPECT_THAT(checkOut(2).ads, ElementsAre(HasEntry("uniqueIdentifier", "worst")));
}

using Targeting = AdCacheFixture;

TEST_F(Targeting, MatchesTheTagsOfARequestAsTheServersRulesRewriteThem) {
  answerOnce({bannerAd("commuter", R"({"priority": 3, "impressionCount": 9,
                                       "matchTagClause": [{"tags": ["commuting"]}]})"),
              bannerAd("at-rest", R"({"priority": 2, "impressionCount": 9, "excludeTag": ["driving"]})"),
              bannerAd("anyone", R"({"priority": 1, "impressionCount": 9})")},
             R"({"tagTransformations": [{"requiredTags": ["driving", "morning"], "resultTags": ["commuting"]}]})");
  start();
  const std::pair<TEArray, const char*> cases[] = {
      {nullptr, "commuter"},
      {array(), "at-rest"},
      {array({"driving"}), "anyone"},
      {array({"morning", "driving"}), "commuter"},
  };
  for (const auto& [tags, expected] : cases) EXPECT_EQ(nextAd({.tags = tags}), expected) << tags;

  // A response without rules ends them.
  forceBatchRequest();
  clock.advance(30s);
  EXPECT_EQ(nextAd({.tags = array({"morning", "driving"})}), "anyone");
}

TEST_F(Targeting, GivesAFencedAdOnlyWhereTheDeviceIsOrSoonWillBe) {
  startWith({bannerAd("local", R"({"priority": 1, "impressionCount": 9,
                                   "geofences": [{"latitude": 50, "longitude": 8, "radius": 500}]})"),
             bannerAd("anywhere", R"({"impressionCount": 9})")});
  EXPECT_EQ(nextAd(), "anywhere");

  // A tenth of a degree south is 11.1 km away, which takes a quarter of an hour at 12.4 m/s.
  const struct {
    double latitude, speed, course;
    const char* expected;
  } cases[] = {
      {50.004, 0, 0, "local"},       {50.005, 0, 0, "anywhere"}, {49.9, 12.4, 360, "local"},
      {49.9, 12.4, 180, "anywhere"}, {50, 12.4, 180, "local"},
  };
  for (const auto& [latitude, speed, course, expected] : cases) {
    TEAdServer_SetCurrentLocation(latitude, 8, 0, speed, course, 10);
    EXPECT_EQ(nextAd(), expected) << latitude << " heading " << course;
  }
}

TEST_F(Targeting, AsksForTheAccuracyThatTheFencesOfActiveClientsNeed) {
  std::atomic<int> notifications = 0;
  const TENotificationObserver observer(kTEAdServer_RequestedLocationAccuracyDidChangeNotification,
                                        [&](PLStringRef) { ++notifications; });
  const TEString inactive = string("inactive.client");
  start();
  TEAdServer_ActivateClient(kClient);
  TEAdServer_DeactivateClient(inactive);
  answerOnce({bannerAd("tiny", R"({"geofences": [{"latitude": 1, "longitude": 1, "radius": 20}]})")});
  nextAd({.bundleID = inactive});
  EXPECT_EQ(TEAdServer_RequestedLocationAccuracy(), 3000);

  answerOnce({bannerAd("small", R"({"geofences": [{"latitude": 1, "longitude": 1, "radius": 250}]})")});
  nextAd();
  EXPECT_EQ(TEAdServer_RequestedLocationAccuracy(), 250);
  EXPECT_EQ(notifications, 1);

  TEAdServerClearCaches();
  clock.settle();
  EXPECT_EQ(TEAdServer_RequestedLocationAccuracy(), 3000);
  EXPECT_EQ(notifications, 2);
}

TEST_F(Targeting, TakesTheServersGridSpacingOnlyIfItIsFiniteAndPositive) {
  start();
  for (const double spacing : {5000.0, 0.0, -1.0, double{NAN}, double{INFINITY}}) {
    server.answerOnce(kBatch, dictionary({{"ad", array({bannerAd("a")})}, {"locationGridSpacing", spacing}}));
    EXPECT_EQ(nextAd(), "a");
    EXPECT_EQ(TEAdServer_RequestedLocationAccuracy(), 5000) << spacing;
    clock.advance(30s);
  }
}

}  // namespace
}  // namespace test
