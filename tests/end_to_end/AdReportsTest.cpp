// What the host reports about an ad besides its impression.
#include "tests/end_to_end/ImpressionFixture.h"

namespace test {
namespace {

using namespace testing;

// Tests act as the host, move the fixture's clock, and then read back the requests that reached
// the server. The helpers below only reshape those requests and answers so that one matcher can
// cover them.
class AdReports : public ImpressionFixture {
 protected:
  struct RewardAnswer {
    TEString serverURL;
    TEDictionary response;
  };

  std::vector<TEDictionary> systemEvents() const { return events(kTERequestType_LogSysEvent); }

  /// The contexts of each batch of ad events.
  std::vector<std::string> adEventBatches() const {
    // One string for each batch, made by joining its contexts in order. Contexts "a", null and "b"
    // in one batch give "ab", and two batches give two strings, so a single comparison checks both
    // the grouping and the order.
    std::vector<std::string> batches;
    for (const TEDictionary& batch : events(kTERequestType_LogAdEvent)) {
      std::string& contexts = batches.emplace_back();
      for (const TEDictionary& event : batch.array(keys::event).all<TEDictionary>()) {
        contexts += text(event.string(keys::context));
      }
    }
    return batches;
  }

  // Blocks until the clock has settled. The callback writes through a pointer to a local variable,
  // so it has to have run before the return; an answer that never came leaves both members empty.
  RewardAnswer requestReward(PLStringRef ad, PLStringRef token) {
    RewardAnswer answer;
    // It captures nothing, so that it converts to the plain function pointer the C interface
    // takes; the answer travels through the context argument instead.
    const auto receive = [](void* context, PLURLRef serverURL, PLDictionaryRef response) {
      *static_cast<RewardAnswer*>(context) = {PLURLGetString(serverURL), response};
    };
    TEAdServerRequestReward(ad, token, receive, &answer);
    clock.settle();
    return answer;
  }

  /// The server's identifier of the ad that the cache gives out next.
  std::string nextAd() { return text(obtainAd().string(keys::uniqueIdentifier)); }
};

// The events of one ad share a message sequence, which shows the order: the two clicks take 0 and
// 1, the impression that the confirmation causes takes 2, and the event of the confirmation itself
// takes 3.
TEST_F(AdReports, AConfirmedClickCountsTheAdAndFetchesItsWebPixels) {
  const TEString ad = startWith(
      bannerAd("a", R"({"bannerImpressionThreshold": 20, "confirmedClickPixelURLs": ["no url", "$SERVER/pixel"]})"));
  TEAdServerSetConnectionType(kTEAdConnection_WiFi);
  TEAdServerSetBannerCustomMetadataForAd(ad, PLSTR("custom"));
  TEAdServerDidShowAd(ad);
  // Three seconds are well below the threshold of 20, so the impression found later can only come
  // from the confirmation. They also are the actionable duration that the first click reports.
  clock.advance(3s);
  TEAdServerReportClickOnAd(ad, 1, 2, 3, 4);
  TEAdServerReportClickOnAd(ad, 5, 6, 7, 8);
  EXPECT_THAT(impressions(), IsEmpty());
  TEAdServerConfirmClickOnAd(ad);
  // The first confirmation has used up the pending clicks. The second finds none and only logs a
  // line, without another event, impression or pixel.
  TEAdServerConfirmClickOnAd(ad);

  // The first click carries no overclick count and the second carries 1. The confirmation reports
  // the location of the latest click, 5 to 8, not that of the first.
  EXPECT_THAT(
      systemEvents(),
      ElementsAre(
          AllOf(HasEntry("eventType", kTEAdSystemEventType_BannerClicked), HasMetaData("overclickCount", nullptr),
                HasEntry("clickLocation", json(R"({"x": 1, "y": 2, "w": 3, "h": 4})")),
                HasEntry("actionableDuration", 3.0), HasEntry("bannerCustomMetadata", "custom"),
                HasMetaData("connectionType", kTEAdConnection_WiFi)),
          AllOf(HasEntry("eventType", kTEAdSystemEventType_BannerClicked), HasMetaData("overclickCount", 1)),
          AllOf(HasEntry("eventType", kTEAdSystemEventType_VellumLoaded), HasMetaData("messageSequence", 3),
                HasEntry("clickLocation", json(R"({"x": 5, "y": 6, "w": 7, "h": 8})")))));
  EXPECT_THAT(impressions(), ElementsAre(HasMetaData("messageSequence", 2)));
  // The entry that is not a URL is skipped without keeping the next one from being fetched.
  EXPECT_THAT(fetches(), ElementsAre("HEAD /pixel"));
  EXPECT_THAT(log.lines(), Contains(EndsWith("Cannot confirm a click as no unconfirmed click has been reported")));
}

TEST_F(AdReports, AClickPixelOfAnotherSchemeIsNotEvenTried) {
  const TEString ad = startWith(bannerAd("a", R"({"confirmedClickPixelURLs": ["file:///etc/passwd"]})"));
  TEAdServerReportClickOnAd(ad, 0, 0, 0, 0);
  TEAdServerConfirmClickOnAd(ad);
  // The click and its confirmation are still reported; only the pixel is dropped.
  EXPECT_THAT(systemEvents(), SizeIs(2));
  // A file URL would never show up among the server's requests, so the log is searched for an
  // attempt instead.
  EXPECT_THAT(log.lines("TevraPowerLogging"), Not(Contains(HasSubstr("file:"))));
}

TEST_F(AdReports, AConfirmedClickFlushesBatchedEventsTenSecondsLater) {
  const TEString ad = startWith(bannerAd("a"));
  TEAdServerEnableBatchedEvents();
  clock.advance(60s);
  TEAdServerReportClickOnAd(ad, 0, 0, 0, 0);
  TEAdServerConfirmClickOnAd(ad);
  clock.advance(9s);
  // Nine seconds after the confirmation both events are still held back; the tenth second releases
  // the click and the confirmation together.
  EXPECT_THAT(systemEvents(), IsEmpty());
  clock.advance(1s);
  EXPECT_THAT(systemEvents(), SizeIs(2));
}

// Only the pause in the middle is reported by the host as a system event. The library derives the
// appearance from the ad being shown and the disappearance from the impression being returned.
TEST_F(AdReports, AnInterstitialReportsItsComingAndGoing) {
  const TEString ad =
      startWith(bannerAd("a", R"({"specification": {"type": "Interstitial"}})"), kTECreativeType_Interstitial);
  TEAdServerDidShowAd(ad);
  TEAdServerReportSystemEventForAd(ad, kTEAdSystemEventType_AppPause);
  TEAdServerReturnImpression(ad);
  EXPECT_THAT(systemEvents(), ElementsAre(HasEntry("eventType", kTEAdSystemEventType_AdInterstitialDidAppear),
                                          HasEntry("eventType", kTEAdSystemEventType_AppPause),
                                          HasEntry("eventType", kTEAdSystemEventType_AdInterstitialDidDisappear)));
}

TEST_F(AdReports, SystemEventsNeedImpressionIdentifierData) {
  // The null takes the place of the data that would tie the event to an impression. Without it the
  // event is dropped with a log line rather than sent incomplete.
  const TEString ad = startWith(bannerAd("a", R"({"impressionIdentifierData": null})"));
  TEAdServerReportSystemEventForAd(ad, kTEAdSystemEventType_AppPause);
  EXPECT_THAT(systemEvents(), IsEmpty());
  EXPECT_THAT(log.lines(), Contains(EndsWith("no impression identifier data available")));
}

TEST_F(AdReports, AdEventsGoTogetherAfterThirtySecondsOrAtAFlushOrTheReturn) {
  const TEString ad = startWith(bannerAd("a"));
  const double firstTime = TEUnixTimeNow();
  const auto context = TEAdopt(PLStringCreateMutableCopy(PLSTR("a")));
  TEAdServerReportAdEvent(ad, context, kTEDeviceOrientation_FaceUp);
  // The batch is expected to hold plain "a", so the context has to be copied at the time of the
  // report and not when the batch is sent.
  PLStringAppend(context, PLSTR(" changed afterwards"));
  // The thirty seconds run from the first event of a batch. The events added at 29 seconds do not
  // restart them and leave one second later with the first.
  clock.advance(29s);
  TEAdServerReportAdEvent(ad, nullptr, kTEDeviceOrientation_Portrait);
  TEAdServerReportAdEvent(ad, PLSTR("b"), kTEDeviceOrientation_Portrait);
  EXPECT_THAT(adEventBatches(), IsEmpty());
  clock.advance(1s);
  ASSERT_THAT(adEventBatches(), ElementsAre("ab"));
  // An event keeps the time and orientation of its report, here 30 seconds older than the sending.
  EXPECT_THAT(sent(kTERequestType_LogAdEvent)[0].array(keys::event).all<TEDictionary>()[0],
              AllOf(HasEntry("timestampEvent", firstTime), HasEntry("deviceOrientation", kTEDeviceOrientation_FaceUp)));

  TEAdServerReportAdEvent(ad, PLSTR("c"), kTEDeviceOrientation_Portrait);
  TEAdServerFlushAdEventsForAd(ad);
  // Nothing is pending any more, so a second flush must not send an empty batch.
  TEAdServerFlushAdEventsForAd(ad);
  TEAdServerReportAdEvent(ad, PLSTR("d"), kTEDeviceOrientation_Portrait);
  TEAdServerReturnImpression(ad);
  EXPECT_THAT(adEventBatches(), ElementsAre("ab", "c", "d"));
  // A timer left over from "c" or "d" would have run out by now; it must neither repeat a batch
  // nor send an empty one.
  clock.advance(60s);
  EXPECT_THAT(adEventBatches(), SizeIs(3));
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(AdReports, ContentErrorsNameTheirListByTypeAndStopAfter101) {
  const TEString ad = startWith(bannerAd("a"));
  TEAdServerReportContentErrorForAd(ad, kTEContentErrorType_ParseError, 7, PLSTR("bad"), PLSTR("http://a/js"),
                                    array({"a line"}));
  // With the parse error before the loop that makes 106 reports, of which 101 are sent and five
  // dropped.
  for (int i = 0; i < 105; ++i) {
    TEAdServerReportContentErrorForAd(ad, kTEContentErrorType_Exception, i, nullptr, nullptr, array({"main"}));
  }

  const auto errors = events(kTERequestType_LogAdContentError);
  ASSERT_THAT(errors, SizeIs(101));
  // The same list argument arrives as "lines" for a parse error and as "functionNames" for an
  // exception. The other key is sent as an empty array, not left out.
  EXPECT_THAT(errors[0],
              AllOf(HasEntry("lineNumber", 7), HasEntry("errorMessage", "bad"), HasEntry("URL", "http://a/js"),
                    HasEntry("lines", array({"a line"})), HasEntry("functionNames", array())));
  EXPECT_THAT(errors[1], AllOf(HasEntry("errorType", kTEContentErrorType_Exception), HasEntry("URL", nullptr),
                               HasEntry("lines", array()), HasEntry("functionNames", array({"main"}))));
}

TEST_F(AdReports, AServerErrorOrAnEvictionRemovesTheAdButNotItsImpression) {
  // The priorities fix the order of delivery: "faulty", "unwanted", "sound". Counts of 5 would let
  // the first two come out again, so reaching "sound" proves that they were removed.
  server.setAds({bannerAd("faulty", R"({"impressionCount": 5, "priority": 3})"),
                 bannerAd("unwanted", R"({"impressionCount": 5, "priority": 2})"), bannerAd("sound")});
  start();
  const TEString faulty = deliveredAd();
  TEAdServerReportServerErrorForAd(faulty, kTEClientErrorCode_AssetRetrieveFailure, PLSTR("timed out"),
                                   array({"http://a/image"}));
  TEAdServer_EvictAd(deliveredAd());
  EXPECT_EQ(nextAd(), "sound");

  const auto errors = sent(kTERequestType_ServerError);
  // Exactly one report is expected: evicting an ad tells the server nothing.
  ASSERT_THAT(errors, ElementsAre(AllOf(HasEntry("errorCode", kTEClientErrorCode_AssetRetrieveFailure),
                                        HasEntry("errorDetails", "timed out"),
                                        HasEntry("failingURLs", array({"http://a/image"})))));
  EXPECT_THAT(errors[0].dictionary(keys::badResponse), HasEntry("uniqueIdentifier", "faulty"));

  // The ad has left the cache, but the impression handed out with it can still be counted.
  TEAdServerAdShouldImpress(faulty);
  EXPECT_THAT(impressions(), SizeIs(1));
}

TEST_F(AdReports, AnAdThatFailsPrevalidationIsReportedAndNeverDelivered) {
  // Priority 9 would put the faulty ad first, so getting "sound" shows that it was sorted out
  // before delivery.
  server.setAds({bannerAd("faulty", R"({"priority": 9, "bannerImpressionThreshold": 31})"), bannerAd("sound")});
  start();
  EXPECT_EQ(nextAd(), "sound");
  EXPECT_THAT(sent(kTERequestType_ServerError),
              ElementsAre(AllOf(HasEntry("errorCode", kTEClientErrorCode_ConfigurationInvalid),
                                HasMetaData("impressionIdentifierData", bytes("faulty")))));
}

TEST_F(AdReports, ARewardIsAskedForOnceAndItsResultReported) {
  const TEString ad = startWith(bannerAd("a"));
  server.answerOnce(kTERequestType_Reward, response(R"({"rewardMetadata": "code"})"));
  const RewardAnswer granted = requestReward(ad, PLSTR("token"));
  EXPECT_EQ(text(granted.serverURL), server.url());
  EXPECT_THAT(granted.response, HasEntry("rewardMetadata", "code"));

  TEAdServerReportRewardResultForAd(ad, PLSTR("code"), false, PLSTR("sold out"));
  EXPECT_THAT(
      sent(kTERequestType_RewardsCodeResult),
      ElementsAre(AllOf(HasEntry("rewardMetadata", "code"), HasEntry("redeemed", false),
                        HasEntry("errorMessage", "sold out"), HasEntry("impressionIdentifierData", bytes("a")))));

  // After a failure the callback still gets the server's URL, but a null response. A missing
  // token, tried below, leaves the URL null as well, because no request could be built.
  server.answerOnce(kTERequestType_Reward, status(500));
  const RewardAnswer failed = requestReward(ad, PLSTR("again"));
  EXPECT_EQ(text(failed.serverURL), server.url());
  EXPECT_FALSE(failed.response);

  EXPECT_FALSE(requestReward(ad, nullptr).serverURL);
  EXPECT_THAT(log.assertions(), ElementsAre(StartsWith("Unable to construct server request")));

  // Without a callback the request is still sent. The ten minutes give the failed "again" time for
  // a retry, yet each token is expected just once.
  TEAdServerRequestReward(ad, PLSTR("unheard"), nullptr, nullptr);
  clock.advance(10min);
  EXPECT_THAT(sent(kTERequestType_Reward),
              ElementsAre(HasEntry("rewardToken", "token"), HasEntry("rewardToken", "again"),
                          HasEntry("rewardToken", "unheard")));
}

TEST_F(AdReports, APassEventWaitsForTheUserWithoutHoldingUpTheLibrary) {
  // Initialised step by step, leaving out the user, because the event is to find none yet.
  initialize();
  setCacheDirectory();
  const double reportedAt = TEUnixTimeNow();
  TEAdServer_ReportPassEvent(kTEEventType_Ingested, PLSTR("team"), PLSTR("type"), PLSTR("serial"), PLSTR("reporting"));
  // If the event waited on the library's queue itself, a synchronous call like this could not
  // return.
  EXPECT_EQ(TEAdServerTimeUntilAdCycle(PLSTR("a synchronous call")), 0.0);
  clock.advance(60s);
  EXPECT_THAT(sent(kTERequestType_LogPassEvent), IsEmpty());

  setUser();
  EXPECT_THAT(
      sent(kTERequestType_LogPassEvent),
      ElementsAre(AllOf(HasEntry("timestamp", reportedAt), Not(HasEntry("TevraID", nullptr)),
                        HasEntry("teamIdentifier", "team"), HasEntry("passTypeIdentifier", "type"),
                        HasEntry("serialNumber", "serial"), HasEntry("TevraReportingIdentifier", "reporting"))));
}

}  // namespace
}  // namespace test
