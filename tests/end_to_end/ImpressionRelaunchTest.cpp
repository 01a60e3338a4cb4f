// A kill neither loses an impression nor invents one.
#include "adserver/impression/TEAdEntries.h"
#include "tests/end_to_end/ImpressionFixture.h"

namespace test {
namespace {

using namespace testing;

/// Long enough for every save that has been triggered.
constexpr auto kSaveInterval = 6s;

// Each test is a chain of launches. The first is killed while an ad is checked out, and a later
// one starts on a server without ads, so an ad it obtains must come from the stored cache. What
// the server received is counted per launch: the burst sends three impressions before its kill,
// and the launch after it still expects none.
class ImpressionsAcrossLaunches : public ImpressionFixture {
 protected:
  /// A first launch that is killed with an impression of `ad` checked out. Earlier saves are over before `use`, so
  /// what it does is stored only if it triggers a save of its own.
  void killAfter(const TEDictionary& ad, TECreativeType type, const std::function<void(PLStringRef)>& use) {
    launch({.isKilled = true}, [&] {
      const TEString impression = startWith(ad, type);
      clock.advance(2 * kSaveInterval);
      use(impression);
      // Leaves a save triggered by the callback time to finish before the kill.
      clock.advance(kSaveInterval);
    });
  }

  /// Starts on a server without ads, and answers whether the stored cache had one to give.
  bool startAndFindStoredAd(TECreativeType type) {
    // Comes before the start, so that no fetch can bring a fresh ad that would pass for a stored
    // one.
    server.setAds({});
    start();
    return answers(requestAd({.type = type})).at(0).ad != nullptr;
  }
};

TEST_F(ImpressionsAcrossLaunches, OneThatCountedJustBeforeTheKillCountsOnce) {
  launch({.isKilled = true}, [&] {
    const TEString ad = startWith(audioAd("a", R"({"bannerImpressionThreshold": 10})"), kTECreativeType_Audio);
    // Its event is held back, so that the next launch hears of it from both the stored events and the stored cache.
    TEAdServerEnableBatchedEvents();
    // The 20 seconds exceed the threshold of 10, so the return below makes the ad count.
    play(ad, 20s);
    clock.settle();
    TEAdServerReturnImpression(ad);
    // Shows that the event is still held back, so the single one expected after the kill is sent
    // by the next launch.
    EXPECT_THAT(impressions(), IsEmpty());
  });
  launch({.after = 1h}, [&] {
    EXPECT_FALSE(startAndFindStoredAd(kTECreativeType_Audio));
    EXPECT_THAT(impressions(), SizeIs(1));
  });
}

TEST_F(ImpressionsAcrossLaunches, ThoseThatCountedInABurstDoNotCountAgain) {
  const TEDictionary banner = bannerAd("a", R"({"impressionCount": 3, "bannerImpressionThreshold": null})");
  killAfter(banner, kTECreativeType_Banner, [&](PLStringRef first) {
    const TEString ads[] = {first, deliveredAd(), deliveredAd()};
    // All three checkouts are saved by now. What the store learns of the counts below therefore
    // depends on the save that they trigger themselves.
    clock.advance(2 * kSaveInterval);
    for (const TEString& ad : ads) TEAdServerDidShowAd(ad);
    EXPECT_THAT(impressions(), SizeIs(3));
  });
  launch({.after = 1h}, [&] {
    EXPECT_FALSE(startAndFindStoredAd(kTECreativeType_Banner));
    EXPECT_THAT(impressions(), IsEmpty());
  });
}

// The ad is far from its threshold of 60 seconds when it is returned, so it goes back to the cache
// and the next launch finds it. The return has already dealt with the visible time and the
// undismissed storyboard, so neither may be reported again.
TEST_F(ImpressionsAcrossLaunches, WhatTheReturnReportedIsNotReportedAgain) {
  const TEDictionary interstitial =
      bannerAd("a", R"({"specification": {"type": "Interstitial"}, "bannerImpressionThreshold": 60})");
  killAfter(interstitial, kTECreativeType_Interstitial, [&](PLStringRef ad) {
    TEAdServerDidShowAd(ad);
    TEAdServerReportStoryboardPresentationForAd(ad);
    clock.advance(2 * kSaveInterval);
    TEAdServerReturnImpression(ad);
  });
  launch({.after = 1h}, [&] {
    EXPECT_TRUE(startAndFindStoredAd(kTECreativeType_Interstitial));
    EXPECT_THAT(sent(kTERequestType_LogSysEvent), IsEmpty());
    EXPECT_THAT(sent(kTERequestType_ServerError), IsEmpty());
  });
}

// Two stretches are still open at the kill: the second showing and the second playback. If the
// hour until the next launch were added to either, the threshold of 60 seconds would be passed and
// an impression sent. The system event carries the closed stretch of 2 seconds alone.
TEST_F(ImpressionsAcrossLaunches, TheTimeBetweenLaunchesIsNeitherSeenNorPlayed) {
  const TEDictionary interstitial =
      bannerAd("a", R"({"specification": {"type": "Interstitial"}, "bannerImpressionThreshold": 60})");
  killAfter(interstitial, kTECreativeType_Interstitial, [&](PLStringRef ad) {
    TEAdServerDidShowAd(ad);
    clock.advance(2s);
    TEAdServerDidHideAd(ad);
    TEAdServerDidShowAd(ad);
    play(ad, 1s);
    TEAdServer_MarkPlaybackStartForAd(ad);
    // Without the dismissal the next launch would report a server error for the storyboard.
    TEAdServerReportStoryboardDismissalForAd(ad);
  });
  launch({.after = 1h}, [&] {
    EXPECT_TRUE(startAndFindStoredAd(kTECreativeType_Interstitial));
    EXPECT_THAT(impressions(), IsEmpty());
    EXPECT_THAT(sent(kTERequestType_LogSysEvent), ElementsAre(HasEntry("actionableDuration", 2.0)));
    EXPECT_THAT(sent(kTERequestType_ServerError), IsEmpty());
  });
}

/// The parameter is whether a radio slot holds the impression too.
class PlayedImpressionsAcrossLaunches : public ImpressionsAcrossLaunches, public WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(, PlayedImpressionsAcrossLaunches, Bool());

// The ad has played for 12 seconds against a threshold of 10 but is never returned, so the next
// launch has to count it. That launch is killed as well, and the third shows that nothing is sent
// twice.
TEST_P(PlayedImpressionsAcrossLaunches, CountAndSendTheirEventsAtTheNextLaunchOnly) {
  killAfter(audioAd("a", R"({"bannerImpressionThreshold": 10})"), kTECreativeType_Audio, [&](PLStringRef ad) {
    // With a second holder one return would not be the final one. The kill ends both holds, so the
    // outcome must be the same.
    if (GetParam()) TEAdServer_RetainImpression(ad);
    TEAdServerReportAdEvent(ad, PLSTR("louder"), kTEDeviceOrientation_Portrait);
    play(ad, 12s, bytes("hash"));
  });
  launch({.after = 1h, .isKilled = true}, [&] {
    EXPECT_FALSE(startAndFindStoredAd(kTECreativeType_Audio));
    EXPECT_THAT(impressions(),
                ElementsAre(AllOf(HasEntry("playbackTime", 12.0), HasEntry("mediaContentHash", bytes("hash")))));
    EXPECT_THAT(sent(kTERequestType_LogAdEvent), SizeIs(1));
    // Time to store that the events have gone out, before this launch is killed too.
    clock.advance(kSaveInterval);
  });
  launch({.after = 1h}, [&] {
    EXPECT_FALSE(startAndFindStoredAd(kTECreativeType_Audio));
    EXPECT_THAT(impressions(), IsEmpty());
    EXPECT_THAT(sent(kTERequestType_LogAdEvent), IsEmpty());
  });
}

// A presentation without a dismissal is still open at the kill, and the next launch reports it as
// a server error together with the waiting ad event. The banner itself has not counted, so all
// later launches can still obtain it.
TEST_F(ImpressionsAcrossLaunches, AStoryboardThatWasNeverDismissedIsReportedOnceWithItsEvents) {
  killAfter(bannerAd("a"), kTECreativeType_Banner, [&](PLStringRef ad) {
    TEAdServerReportAdEvent(ad, PLSTR("opened"), kTEDeviceOrientation_Portrait);
    TEAdServerReportStoryboardPresentationForAd(ad);
  });
  launch({.after = 1h, .isKilled = true}, [&] {
    EXPECT_TRUE(startAndFindStoredAd(kTECreativeType_Banner));
    EXPECT_THAT(sent(kTERequestType_ServerError),
                ElementsAre(HasEntry("errorCode", kTEClientErrorCode_VellumCrashDuringEngagement)));
    EXPECT_THAT(sent(kTERequestType_LogAdEvent), SizeIs(1));
    clock.advance(kSaveInterval);
  });
  launch({.after = 1h}, [&] {
    EXPECT_TRUE(startAndFindStoredAd(kTECreativeType_Banner));
    EXPECT_THAT(sent(kTERequestType_ServerError), IsEmpty());
    EXPECT_THAT(sent(kTERequestType_LogAdEvent), IsEmpty());
  });
}

TEST_F(ImpressionsAcrossLaunches, FlushedAdEventsAreNotSentAgain) {
  killAfter(bannerAd("a"), kTECreativeType_Banner, [&](PLStringRef ad) {
    TEAdServerReportAdEvent(ad, PLSTR("closed"), kTEDeviceOrientation_Portrait);
    TEAdServerReportStoryboardDismissalForAd(ad);
    // Long enough for the ad event to be sent in this launch, which the next line confirms. The
    // following launch must then find nothing left to send.
    clock.advance(30s);
    EXPECT_THAT(sent(kTERequestType_LogAdEvent), SizeIs(1));
  });
  launch({.after = 1h}, [&] {
    EXPECT_TRUE(startAndFindStoredAd(kTECreativeType_Banner));
    EXPECT_THAT(sent(kTERequestType_LogAdEvent), IsEmpty());
  });
}

}  // namespace
}  // namespace test
