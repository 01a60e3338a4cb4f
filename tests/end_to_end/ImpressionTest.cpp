// When an ad counts, and what the server then hears.
#include "adserver/TEAdServer.h"
#include "adserver/impression/TEAdEntries.h"
#include "tests/end_to_end/ImpressionFixture.h"

namespace test {
namespace {

using namespace testing;

using Impressions = ImpressionFixture;

// Visible time adds up over separate stretches. Showing a visible ad again does not restart its
// stretch, and hiding a hidden one adds nothing: 2 + 1 seconds, then 60 hidden, then 1 more make 4
// of the 5 needed.
TEST_F(Impressions, CountOnceWhenTheVisibleStretchesAddUpToTheThreshold) {
  const TEString ad = startWith(bannerAd("a", R"({"bannerImpressionThreshold": 5})"));
  TEAdServerDidShowAd(ad);
  clock.advance(2s);
  TEAdServerDidShowAd(ad);
  clock.advance(1s);
  TEAdServerDidHideAd(ad);
  clock.advance(60s);
  TEAdServerDidHideAd(ad);
  TEAdServerDidShowAd(ad);
  clock.advance(1s);
  EXPECT_EQ(TEAdServerAccumulatedVisibleTimeForAd(ad), 4.0);
  // The ad cycle runs on visible time, 4 + 26 = 30 seconds, while the expiration runs on all the
  // time since delivery: 2 + 1 + 60 + 1 = 64 seconds.
  EXPECT_EQ(TEAdServerTimeUntilAdCycle(ad), 26.0);
  EXPECT_EQ(TEAdServerTimeUntilAdExpiration(ad), 86400.0 - 64.0);
  EXPECT_THAT(impressions(), IsEmpty());

  // The fifth visible second reaches the threshold, and the timestamp is that of this moment.
  clock.advance(1s);
  EXPECT_THAT(impressions(),
              ElementsAre(AllOf(HasMetaData("impressionIdentifierData", bytes("a")),
                                HasMetaData("timeStamp", TEUnixTimeNow()), HasEntry("playbackTime", nullptr))));

  // None of the ways to count may add a second impression: a new showing, an explicit request,
  // another minute in view or the return.
  TEAdServerDidHideAd(ad);
  TEAdServerDidShowAd(ad);
  TEAdServerAdShouldImpress(ad);
  clock.advance(60s);
  TEAdServerReturnImpression(ad);
  EXPECT_THAT(impressions(), SizeIs(1));
}

TEST_F(Impressions, CountThoughTheCheckFallsARoundingErrorShortOfTheThreshold) {
  // Has to stay below 10, because the index is appended as a digit: 10 would give 0.010, which is
  // the threshold of the first ad again.
  constexpr int kAds = 8;
  std::vector<TEDictionary> ads;
  for (int i = 1; i <= kAds; ++i) {
    // The thresholds run from 0.01 to 0.08 seconds. Such fractions are not exact in binary, so a
    // check timed for the threshold can measure slightly less than it.
    ads.push_back(bannerAd(std::to_string(i), R"({"bannerImpressionThreshold": 0.0)" + std::to_string(i) + "}"));
  }
  server.setAds(ads);
  start();
  for (int i = 0; i < kAds; ++i) TEAdServerDidShowAd(deliveredAd());
  clock.advance(1s);
  EXPECT_THAT(impressions(), SizeIs(kAds));
}

TEST_F(Impressions, CountThoughTheirReturnOvertakesTheCheck) {
  const TEString ad = startWith(bannerAd("a", R"({"bannerImpressionThreshold": 5})"));
  TEAdServerDidShowAd(ad);
  clock.advance(4s);
  // The return is called at 4 seconds and waits in the suspended queue, ahead of the check that is
  // due at 5. When the queue resumes, 5 seconds have been visible, so the return itself has to
  // notice that the threshold is reached.
  TEAdServerQueue().suspend();
  TEAdServerReturnImpression(ad);
  clock.advance(1s);
  TEAdServerQueue().resume();
  EXPECT_THAT(impressions(), SizeIs(1));
}

// After 4 of 5 seconds the return cancels the count, and the 10 seconds that follow change
// nothing. The next checkout gets the ad from the cache, since there is still just one batch
// request, and its visible time starts at 0. The check left over from the first checkout must not
// raise an assertion either.
TEST_F(Impressions, DoNotCountWhenReturnedTooSoonAndAreHandedOutAgain) {
  const TEString ad = startWith(bannerAd("a", R"({"bannerImpressionThreshold": 5})"));
  TEAdServerDidShowAd(ad);
  clock.advance(4s);
  TEAdServerReturnImpression(ad);
  clock.advance(10s);

  EXPECT_THAT(impressions(), IsEmpty());
  EXPECT_EQ(TEAdServerAccumulatedVisibleTimeForAd(deliveredAd()), 0.0);
  EXPECT_THAT(sent(kTERequestType_AdBatch), SizeIs(1));
  EXPECT_THAT(log.assertions(), IsEmpty());
}

// The message sequence follows the order of counting, whereas the impression sequence is fixed at
// checkout. The first two ads are checked out before anything has counted and both carry 0; the
// third is checked out after the first was shown and carries 1.
TEST_F(Impressions, WithoutAThresholdCountWhenShownOrReturnedAndAreNumberedAtCheckout) {
  const TEString first = startWith(bannerAd("a", R"({"impressionCount": 3, "bannerImpressionThreshold": null})"));
  const TEString second = deliveredAd();
  TEAdServerDidShowAd(first);
  const TEString third = deliveredAd();
  TEAdServerReturnImpression(second);
  TEAdServerDidShowAd(third);

  const auto numbered = [](int message, int impression) {
    return AllOf(HasMetaData("messageSequence", message), HasMetaData("impressionSequence", impression));
  };
  EXPECT_THAT(impressions(), ElementsAre(numbered(0, 0), numbered(1, 0), numbered(2, 1)));
}

TEST_F(Impressions, FetchTheirWebTrackingURLsWithTheTimeFilledIn) {
  const TEString ad = startWith(bannerAd("a", R"({"trackingURLSubstitutionParameter": "[TS]", "trackingURL": [
      "no url", "ftp://127.0.0.1/file", "file:///etc/passwd", "/relative", "$SERVER/a?t=[TS]&u=[TS]", "$SERVER/b"]})"));
  // Asked for twice, but each accepted URL is fetched once.
  TEAdServerAdShouldImpress(ad);
  TEAdServerAdShouldImpress(ad);

  // The time is filled in as whole seconds, at both places where the parameter occurs.
  const std::string now = std::to_string(static_cast<int32_t>(clock.now()));
  EXPECT_THAT(fetches(), UnorderedElementsAre("GET /a?t=" + now + "&u=" + now, "GET /b"));
  EXPECT_THAT(log.lines(), Contains("Failed to create URL from tracking URL: no url"));
  // The three are the ftp, the file and the relative URL. The first entry fails earlier, when the
  // URL is created.
  EXPECT_THAT(log.lines(), Contains(StartsWith("Tracking URLs must have a scheme of 'http' or 'https'")).Times(3));
}

// For an audio ad the playback time decides. The first one is visible for 71 seconds but plays for
// 6 of the 10 needed, so its return does not count.
TEST_F(Impressions, CountAtTheReturnWhenPlayedLongEnough) {
  const TEString brief = startWith(audioAd("a", R"({"bannerImpressionThreshold": 10})"), kTECreativeType_Audio);
  TEAdServerDidShowAd(brief);
  clock.advance(5s);
  play(brief, 6s);
  clock.advance(60s);
  TEAdServerReturnImpression(brief);
  EXPECT_THAT(impressions(), IsEmpty());

  const TEString ad = deliveredAd({.type = kTECreativeType_Audio});
  play(ad, 6s, bytes("hash"));
  // The ad is already paused, so this stop adds no time and its hash does not replace the first
  // one.
  TEAdServer_MarkPlaybackStopAndAccrueTimeForAd(ad, bytes("stray"));
  TEAdServer_MarkPlaybackStartForAd(ad);
  clock.advance(4s);
  // Playback is already running, and a second start must not discard the 4 seconds since the
  // first.
  TEAdServer_MarkPlaybackStartForAd(ad);
  // Nothing is sent while playback is still running. The return closes the open interval, and 6 +
  // 4 = 10 seconds just reach the threshold.
  TEAdServerAdShouldImpress(ad);
  EXPECT_THAT(impressions(), IsEmpty());

  TEAdServerReturnImpression(ad);
  EXPECT_THAT(impressions(),
              ElementsAre(AllOf(HasEntry("playbackTime", 10.0), HasEntry("mediaContentHash", bytes("hash")),
                                HasEntry("insufficientPlaybackTime", nullptr))));
  EXPECT_THAT(log.lines("TevraPolicyEngineLogging"),
              ElementsAre(EndsWith("(was already paused/finished)."), EndsWith("(was already started/resumed).")));
}

TEST_F(Impressions, SayWhenTheyWereMadeToCountAfterTooLittlePlayback) {
  const TEString ad = startWith(audioAd("a", R"({"bannerImpressionThreshold": 10})"), kTECreativeType_Audio);
  play(ad, 6s);
  // Forces the count after 6 of 10 seconds. The event then says that playback was insufficient, an
  // entry that is null when the threshold was met.
  TEAdServerAdShouldImpress(ad);
  EXPECT_THAT(impressions(),
              ElementsAre(AllOf(HasEntry("playbackTime", 6.0), HasEntry("insufficientPlaybackTime", true))));
}

TEST_F(Impressions, CarryAssetMetricsOnlyIfTheirBatchAskedForThem) {
  server.answerOnce(kTERequestType_AdBatch, dictionary({{"ad", array({bannerAd("asked")})}, {"supplyMetrics", true}}));
  const TEString asked = startWith(bannerAd("other"));
  // Another section needs a batch of its own, and the special answer has been used up by then.
  // This batch comes without the request for metrics, so the same report yields an empty array.
  const TEString other = deliveredAd({.section = string("other")});
  for (const TEString& ad : {asked, other}) {
    TEAdServerReportAssetMetricForAd(ad, PLSTR("http://a/image"), 0.25);
    TEAdServerAdShouldImpress(ad);
  }
  EXPECT_THAT(impressions(),
              UnorderedElementsAre(
                  HasEntry("metric", json(R"([{"uniqueIdentifier": "asked", "URL": "http://a/image", "time": 0.25}])")),
                  HasEntry("metric", array())));
}

TEST_F(Impressions, AreNotLostToValuesOfTheWrongKind) {
  server.answerOnce(kTERequestType_AdBatch, dictionary({{"ad", array({bannerAd("a")})}, {"supplyMetrics", true}}));
  start();
  const TEString ad = deliveredAd();
  // A URL object stands in for a string and for data below. The values are dropped, but the
  // impression must still be sent, without a media hash.
  const TEValue wrong = url("http://a/image");
  TEAdServerReportAssetMetricForAd(ad, static_cast<PLStringRef>(wrong.get()), 0.25);
  TEAdServer_SetImpressionSourceForAd(ad, static_cast<TEImpressionSource>(99));
  TEAdServer_SetStationBlobForAd(ad, static_cast<PLDataRef>(wrong.get()));
  play(ad, 1s, static_cast<PLDataRef>(wrong.get()));
  TEAdServerReturnImpression(ad);
  EXPECT_THAT(impressions(), ElementsAre(HasEntry("mediaContentHash", nullptr)));
}

TEST_F(Impressions, CarryWhatTheHostAndThePolicyEngineSetAndLastUntilTheFinalReturn) {
  const TEString ad = startWith(audioAd("a", R"({"doesNotResetListeningTime": true})"), kTECreativeType_Audio);
  // Adds a second holder, so the first return below is not the final one: the ad still answers
  // questions and accepts playback. After the second return it is no longer known, and the
  // question about listening times yields false.
  TEAdServer_RetainImpression(ad);
  TEAdServer_SetImpressionSourceForAd(ad, kTEImpressionSource_FullsizePlayer);
  TEAdServer_SetClickSourceForAd(ad, kTEClickSource_BasicSlate);
  TEAdServerSetAdSpaceTypeForAd(ad, kTEAdSpaceType_SongSkip);
  TEAdServer_SetSlotIdentifierForAd(ad, PLSTR("slot"), 4, true);
  TEAdServer_SetStationBlobForAd(ad, bytes("station"));
  // A null blob does not erase the one set before; the event still carries it.
  TEAdServer_SetStationBlobForAd(ad, nullptr);
  TEAdServer_SetTrackBlobsForAd(ad, array({bytes("before"), bytes("after")}));
  // Concerns the ad and is reported apart from the engagement given with the slot, so one can be
  // false while the other is true.
  TEAdServer_SetVisuallyEngagedForAd(ad, false);

  TEAdServerReturnImpression(ad);
  EXPECT_EQ(TEAdServer_CreativeTypeForAdIdentifier(ad), kTECreativeType_Audio);
  EXPECT_TRUE(TEAdServer_AdShouldPreserveListeningTimes(ad));
  play(ad, 1s);
  TEAdServerReturnImpression(ad);
  EXPECT_FALSE(TEAdServer_AdShouldPreserveListeningTimes(ad));

  EXPECT_THAT(
      impressions(),
      ElementsAre(AllOf(HasMetaData("impressionSource", 3), HasMetaData("clickSource", 2), HasMetaData("adSpace", 1),
                        HasMetaData("slotIdentifier", "slot"), HasMetaData("slotPosition", 4),
                        HasMetaData("slotWasVisuallyEngaged", true), HasMetaData("ruvoStationBlob", bytes("station")),
                        HasMetaData("ruvoTrackBlob", array({bytes("before"), bytes("after")})),
                        HasEntry("visuallyEngaged", false))));
}

TEST_F(Impressions, IgnoreMisuseAndSayWhatItWas) {
  const TEString ad = startWith(bannerAd("a"));
  // From here on the identifier is no longer known, which is the misuse that the calls below share
  // unless they pass null.
  TEAdServerReturnImpression(ad);

  TEAdServerDidShowAd(nullptr);
  TEAdServerReportClickOnAd(ad, 0, 0, 0, 0);
  EXPECT_EQ(TEAdServerTimeUntilAdExpiration(ad), 0.0);
  // This request and the eviction raise no assertion for an unknown ad: the list below is exact
  // and has no entry for them.
  TEAdServerAdShouldImpress(ad);
  TEAdServer_EvictAd(ad);
  TEAdServer_MarkPlaybackStartForAd(ad);
  TEAdServer_MarkPlaybackStartForAd(nullptr);

  const std::string unknown = ": Provided ad identifier '" + text(ad) + "' does not reference a known ad";
  EXPECT_THAT(log.assertions(), ElementsAre("In TEAdServerDidShowAd, adIdentifier is NULL.",
                                            StartsWith("TEAdServer::reportClickOnAd" + unknown),
                                            StartsWith("TEAdServer::timeUntilAdExpiration" + unknown),
                                            "Attempt to look up ad data for NULL identifier."));
  EXPECT_THAT(log.lines(),
              Contains("[NULL adData]: Attempt to call 'TEAdImpression::markPlaybackStart' on an ad that is "
                       "not checked out to a client."));
  EXPECT_THAT(impressions(), IsEmpty());
  EXPECT_THAT(sent(kTERequestType_LogSysEvent), IsEmpty());
}

}  // namespace
}  // namespace test
