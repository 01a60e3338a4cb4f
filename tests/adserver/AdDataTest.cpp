#include "adserver/impression/TEAdData.h"
#include "adserver/impression/TEAdKeys.h"
#include "adserver/targeting/TELocation.h"
#include "adserver/targeting/TETagContext.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Values.h"

namespace test {
namespace {

using namespace std::chrono_literals;
using namespace testing;

/// An ad with these members of a JSON object.
TEAdData adWith(const std::string& members) {
  return TEAdData(json("{" + members + "}"));
}

/// A JSON array of `count` times the element.
std::string repeated(const std::string& element, int count) {
  std::string list = "[" + element;
  for (int i = 1; i < count; ++i) list += "," + element;
  return list + "]";
}

TEST(AdData, PrevalidationNamesTheFirstFault) {
  const auto clauses = [](const std::string& list) { return R"("adType": 2, "matchTagClause": )" + list; };
  const auto clause = [](int tagCount) { return R"({"tags": )" + repeated(R"("t")", tagCount) + "}"; };
  const auto excluding = [](int tagCount) { return R"(, "excludeTag": )" + repeated(R"("t")", tagCount); };
  const std::string candidacy = R"("bannerNewContentCandidacyThreshold": )";
  const struct {
    std::string ad;
    std::optional<int32_t> code;
    const char* details;
    const char* failingURL;
  } cases[] = {
      {clauses(repeated(clause(100), 5)) + excluding(100)},
      {clauses("[]") + excluding(150)},
      {clauses(repeated(clause(1), 6)), 11, "Ad contains 6 match clauses, limit is 5"},
      {clauses("[" + clause(1) + ", {}]"), 11, "Match tag clause 1 contains no tags."},
      {clauses(repeated(clause(101), 1)), 11, "Match tag clause 0 contains 101 tags, limit is 100"},
      {clauses(repeated(clause(1), 1)) + excluding(101), 11, "Ad contains 101 exclude tags, limit is 100"},
      {candidacy + R"(30, "bannerImpressionThreshold": 30)"},
      {R"("adType": 4)", 10, "No bannerNewContentCandidacyThreshold specified."},
      {candidacy + "0", 10, "bannerNewContentCandidacyThreshold specified <= 0.0"},
      {candidacy + R"(30, "bannerImpressionThreshold": 31)", 10,
       "bannerImpressionThreshold > bannerNewContentCandidacyThreshold"},
      {R"("adType": 5, "audioURL": "http://a/b")"},
      {R"("adType": 5)", 7, "No audio URL present in audio ad."},
      {R"("adType": 5, "audioURL": "no url")", 7, "Audio URL is not a valid URL.", "no url"},
      {R"("adType": 8, "videoAsset": [])", 7, "No video assets present in video ad."},
      {R"("adType": 8, "videoAsset": [{"videoFileURL": "http://a/b"}, {}])", 7, "Video asset 1 has contains no URL."},
      {R"("adType": 8, "videoAsset": [{"videoFileURL": "no url"}])", 7, "Video asset 0 has contains an invalid URL.",
       "no url"},
  };
  for (const auto& [ad, code, details, failingURL] : cases) {
    SCOPED_TRACE(ad);
    TEDictionary error;
    EXPECT_EQ(adWith(ad).prevalidate(error), !code);
    EXPECT_THAT(error, AllOf(HasEntry("errorCode", code), HasEntry("errorDetails", details),
                             HasEntry("failingURLs", failingURL ? array({failingURL}) : TEMutableArray())));
  }
}

TEST(AdData, ReportsAFaultThoughItsClientsNameIsDamaged) {
  const uint16_t loneSurrogate = 0xD800;
  const TEAdData ad = adWith("");
  ad.dictionary().set(keys::privateClientBundleID, TEAdopt(PLStringCreateWithCharacters(&loneSurrogate, 1)));
  TEDictionary error;
  EXPECT_FALSE(ad.prevalidate(error));
  EXPECT_THAT(error.dictionary(keys::metaData),
              AllOf(HasEntry("messageSequence", 0), HasEntry("timeSinceAppResume", nullptr)));
}

TEST(AdData, StandsByPriorityThenLastUseThenExpiryThenRemainingImpressions) {
  const TEAdData ads[] = {
      adWith(R"("priority": 5000000000, "_private_LastAccessedTime": 9)"),
      adWith(R"("priority": 3, "expirationDate": 9)"),
      adWith(R"("priority": 3, "_private_LastAccessedTime": 1, "expirationDate": 1)"),
      adWith(R"("priority": 3, "_private_LastAccessedTime": 1, "expirationDate": 2, "impressionCount": 2)"),
      adWith(R"("priority": 3, "_private_LastAccessedTime": 1, "expirationDate": 2, "impressionCount": 1)"),
      adWith(""),
  };
  for (size_t a = 0; a < std::size(ads); ++a) {
    for (size_t b = 0; b < std::size(ads); ++b) EXPECT_EQ(ads[a].compare(ads[b]), a < b) << a << " and " << b;
  }
}

TEST(AdData, NeedsFifteenSecondsOrItsThresholdBeforeItExpires) {
  const ManualClock clock;
  const auto canImpress = [](double secondsLeft, double threshold) {
    const TEDictionary ad =
        dictionary({{"expirationDate", TEUnixTimeNow() + secondsLeft}, {"bannerImpressionThreshold", threshold}});
    return TEAdData(ad).canImpressBeforeExpiration();
  };
  EXPECT_TRUE(canImpress(15, 10));
  EXPECT_FALSE(canImpress(14, 10));
  EXPECT_FALSE(canImpress(19, 20));
  EXPECT_FALSE(adWith("").canImpressBeforeExpiration());
}

TEST(AdData, TakesOnlyWhatAnUpdateHolds) {
  const TEAdData ad = adWith(R"("impressionCount": 5, "priority": 1, "expirationDate": 1)");
  ad.applyUpdate(dictionary({{"impressionCountAdjustment", -2}, {"expirationDate", 7.0}, {"bannerURL", "x"}}));
  EXPECT_THAT(ad.dictionary(), IsValue(json(R"({"impressionCount": 3, "priority": 1, "expirationDate": 7})")));
}

TEST(AdData, HandsOutCopiesUntilNoImpressionRemains) {
  const TEAdData ad = adWith(R"("impressionCount": 4, "_private_ConsumedImpressions": 1, "_private_SharedData": {},
      "_private_CheckedOutImpressions": {"counted": {"_transient_HasImpressed": true}, "held": {}}, "excludeTag": [])");
  const TEMutableDictionary first = ad.checkOutImpression();
  const TEMutableDictionary second = ad.checkOutImpression();
  ASSERT_TRUE(second);
  EXPECT_FALSE(ad.checkOutImpression());

  EXPECT_THAT(first,
              AllOf(HasEntry(keys::privateSharedData, nullptr), HasEntry(keys::privateCheckedOutImpressions, nullptr),
                    Not(HasEntry(keys::privateUniqueIdentifier, second.value(keys::privateUniqueIdentifier)))));
  first.mutableArray(keys::excludeTag).append("the host's");
  EXPECT_THAT(ad.dictionary(),
              AllOf(HasEntry("excludeTag", array()), HasEntry(keys::privateUniqueIdentifier, nullptr)));
}

TEST(AdData, MatchesOneTagOfEachClauseAndNoExcludedTag) {
  const TEAdData ad = adWith(R"("matchTagClause": [{"tags": ["a", "b"]}, {"tags": ["c"]}, {}], "excludeTag": ["x"])");
  const auto matches = [&](const TEArray& tags) { return ad.matchesTagContext(*TEMake<TETagContext>(tags)); };
  EXPECT_TRUE(matches(array({"b", "c"})));
  EXPECT_FALSE(matches(array({"a", "b"})));
  EXPECT_FALSE(matches(array({"b", "c", "x"})));
}

TEST(AdData, MatchesInsideAGeofenceOfAtLeastAHundredMetres) {
  constexpr double kDegreesInAMetre = 1 / 111195.0;
  const TEAdData ad = adWith(R"("geofences": [{"latitude": 10, "longitude": 10, "radius": 0},
      {"latitude": 50, "longitude": 8, "radius": 30}, {"latitude": 20, "longitude": 20, "radius": 500}])");
  EXPECT_EQ(ad.smallestGeofenceRadius(), 30);
  EXPECT_FALSE(ad.matchesCurrentLocation());
  EXPECT_TRUE(adWith(R"("geofences": [])").matchesCurrentLocation());

  TEConfiguration().currentLocation.set({.latitude = 50 + 80 * kDegreesInAMetre, .longitude = 8});
  EXPECT_TRUE(ad.matchesCurrentLocation());

  TEConfiguration().currentLocation.set(
      {.latitude = 50 + 900 * kDegreesInAMetre, .longitude = 8, .speed = 1, .course = 180});
  EXPECT_FALSE(ad.matchesCurrentLocation());
  EXPECT_TRUE(ad.matchesPredictedLocation());
}

TEST(AdData, DescribesItselfEvenWhenMadeOfSomethingElse) {
  ManualClock clock;
  const LogRecorder log;
  const TEAdData ad =
      adWith(R"("humanReadableName": "Spring banner", "uniqueIdentifier": "A17", "impressionCount": 3)");
  ad.dictionary().set(keys::expirationDate, TEUnixTimeNow() + 3611.54);
  ad.markAccessed();
  clock.advance(12s);
  EXPECT_EQ(ad.shortDescription(), "('Spring banner', A17, Exp. in: 3599.5s, Last Acc: 12.0s ago, Imp: 3)");

  EXPECT_EQ(TEAdData(array()).shortDescription(), "[NULL adData]");
  EXPECT_THAT(log.assertions(), ElementsAre("Unexpected object type when constructing TEAdData"));
}

}  // namespace
}  // namespace test
