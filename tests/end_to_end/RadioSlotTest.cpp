// A break of a station, from the host's request until its ads are back.
#include <span>

#include "policy/TEAdSlotTags.h"
#include "services/storage/TEPersistenceManager.h"
#include "tests/support/RadioFixture.h"

namespace test {
namespace {

using namespace testing;

// Keeps the order of the list, which is the order in which the host is to play the ads.
std::vector<std::string> names(const TEArray& ads) {
  std::vector<std::string> found;
  for (const TEDictionary& ad : ads.all<TEDictionary>()) found.push_back(text(ad.string(keys::uniqueIdentifier)));
  return found;
}

std::vector<std::string> computedTags(const TEDictionary& report) {
  std::vector<std::string> tags;
  for (const PLTypeRef tag : report.array(keys::computedTags)) tags.push_back(text(tag));
  return tags;
}

// Follows slots from request to return. Most tests start from a single cached ad with one
// impression: if that ad can be had again at the end, nothing has kept hold of it or used it up.
class RadioSlots : public RadioFixture {
 protected:
  // The ads must be on the server before the radio starts, so that the first request can already
  // find them.
  void startWith(std::vector<TEDictionary> ads) {
    server.setAds(std::move(ads));
    startRadio();
  }

  /// Leaves the ad "a" in the cache, with a single impression, and the server with no more to give.
  void startWithOneAd() {
    startWith({audioAd("a", R"({"bannerImpressionThreshold": 10})")});
    // No ads for engaged users, so the one impression goes to the list for those who are not
    // engaged.
    answerSlotsWith(R"({"visuallyEngagedSlotAdCount": 0})");
    // The slot is finished without playing the ad, so its impression is given back unused.
    finishSlot(obtainSlot({"filling the cache"}));
    // With the server empty, an "a" in a later slot can come only from the cache.
    server.setAds({});
    server.forgetRequests();
  }

  /// That ad can be had only if nothing holds it and it has not counted.
  void expectTheAdIsFree() { EXPECT_THAT(names(obtainSlot({"later"}).notEngaged), ElementsAre("a")); }

  // Lists what reached the server, in order; a slot that was answered without being sent does not
  // appear.
  std::vector<std::string> requestedSlots() const {
    std::vector<std::string> identifiers;
    for (const TEDictionary& request : sent(kTERequestType_AdSlot)) {
      identifiers.push_back(text(request.string(keys::slotIdentifier)));
    }
    return identifiers;
  }

  // `ElementsAre` with one matcher also demands that the callback ran exactly once for this slot.
  void expectOneAnswerWithoutAds(const std::string& identifier) const {
    EXPECT_THAT(slotAnswers(identifier), ElementsAre(Property(&SlotAnswer::hasAds, false))) << identifier;
  }
};

TEST_F(RadioSlots, AreFilledWithTheBestAudioAndVideoAdsForEitherKindOfUser) {
  answerSlotsWith(R"({"slotAdCount": 2, "visuallyEngagedSlotAdCount": 2})");
  startWith({
      audioAd("low", R"({"priority": 1, "impressionCount": 2})"),
      audioAd("high", R"({"priority": 3, "impressionCount": 2})"),
      videoAd("middle", R"({"priority": 2, "impressionCount": 2})"),
      videoAd("watched", R"({"priority": 4, "matchTagClause": [{"tags": ["visually-engaged"]}]})"),
  });
  const SlotAnswer slot = obtainSlot({.previousSongData = serialized({}), .nextSongData = serialized({{"n", 1}})});

  // By priority these are "watched" (4), "high" (3), "middle" (2) and "low" (1). "watched"
  // requires the visually-engaged tag and is left out of the first list, so "middle" moves up
  // there. "high" stands in both lists, which takes both of its impressions.
  EXPECT_THAT(names(slot.notEngaged), ElementsAre("high", "middle"));
  EXPECT_THAT(names(slot.engaged), ElementsAre("watched", "high"));
  EXPECT_THAT(constructions(), UnorderedElementsAre(Field(&Construction::type, kTECreativeType_Audio),
                                                    Field(&Construction::type, kTECreativeType_Video)));
  const TEDictionary request = sent(kTERequestType_AdSlot).at(0);
  EXPECT_EQ(request.array(keys::requests).size(), 2);
  EXPECT_THAT(request, AllOf(HasEntry(keys::slotIdentifier, "break"), HasEntry(keys::stationData, station()),
                             HasEntry(keys::previousSongData, serialized({})),
                             HasEntry(keys::nextSongData, serialized({{"n", 1}})), HasEntry(keys::gatewayAdSlot, false),
                             HasEntry(keys::ignoreVelmStatus, nullptr)));

  TEAdPolicyEngine_WillBeginAdSlot(kRadio, slot.identifier, true, kTEAdSpaceType_SongBreak);
  // Both ads are given as skipped. Nothing was short and nothing was played, so neither an
  // unfilled nor an impression report is due.
  finishSlot(slot, 2);
  EXPECT_THAT(sent(kTERequestType_LogUnfilledSlotAds), IsEmpty());
  EXPECT_THAT(sent(kTERequestType_LogImpression), IsEmpty());
  EXPECT_THAT(sent(kTERequestType_AdBatch), IsEmpty());
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(RadioSlots, AnAdThatIsPlayedCountsOnceAndTellsWhereItStood) {
  answerSlotsWith(R"({"slotAdCount": 1, "visuallyEngagedSlotAdCount": 2})");
  startWith({audioAd("a", R"({"priority": 2, "impressionCount": 2})"), audioAd("b")});
  const TEData song = serialized({{"n", 1}});
  const SlotAnswer slot = obtainSlot({.nextSongData = song});
  // The engaged list is "a", "b" by priority, so this is "b" at position 1, counted from 0.
  const TEString ad = slot.engagedAd(1);

  TEAdPolicyEngineSetVisuallyEngaged(kRadio, true);
  TEAdPolicyEngine_WillBeginAdSlot(kRadio, slot.identifier, true, kTEAdSpaceType_SongSkip);
  TEAdPolicyEngine_AdStarted(kRadio, ad);
  clock.advance(10s);
  TEAdPolicyEngine_AdPaused(kRadio, ad);
  // The paused minute does not count: 10 s before it and 5 s after it make the playback time of
  // 15.
  clock.advance(1min);
  TEAdPolicyEngine_AdResumed(kRadio, ad);
  clock.advance(5s);
  TEAdPolicyEngine_AdFinished(kRadio, ad, bytes("hash"));
  finishSlot(slot, 1);

  const std::vector<TEDictionary> impressions = sent(kTERequestType_LogImpression);
  ASSERT_THAT(impressions, ElementsAre(AllOf(HasEntry(keys::playbackTime, 15), HasEntry(keys::visuallyEngaged, true),
                                             HasEntry(keys::mediaContentHash, bytes("hash")))));
  EXPECT_THAT(impressions[0].dictionary(keys::metaData),
              AllOf(HasEntry(keys::impressionIdentifierData, bytes("b")), HasEntry(keys::slotIdentifier, "break"),
                    HasEntry(keys::slotPosition, 1), HasEntry(keys::slotWasVisuallyEngaged, true),
                    HasEntry(keys::adSpace, kTEAdSpaceType_SongSkip), HasEntry(keys::ruvoStationBlob, station()),
                    HasEntry(keys::ruvoTrackBlob, array({song}))));
}

TEST_F(RadioSlots, AReturnDoesNotOvertakeTheEndOfItsAd) {
  startWithOneAd();
  const SlotAnswer slot = obtainSlot();
  // Finished ahead of time, so that the return of the ads is the last thing that keeps them
  // checked out.
  TEAdPolicyEngine_DidFinishAdSlot(kRadio, slot.identifier, 0);
  TEAdPolicyEngine_AdStarted(kRadio, slot.notEngagedAd());
  clock.advance(3s);

  // While the client's queue stands still, the end of the ad waits in it. The return must line up
  // behind it. If it went ahead, the ad would be given back before its 3 s of playback were
  // recorded.
  clientQueue().suspend();
  TEAdPolicyEngine_AdFinished(kRadio, slot.notEngagedAd(), nullptr);
  returnAds(slot);
  clock.settle();
  clientQueue().resume();

  // The ad asks for 10 s and got 3.
  EXPECT_THAT(sent(kTERequestType_LogImpression), ElementsAre(HasEntry(keys::insufficientPlaybackTime, true)));
  EXPECT_FALSE(isCheckedOut(slot.notEngagedAd()));
}

TEST_F(RadioSlots, AnImpressionIsReleasedOnceItIsReturnedAndItsSlotIsFinished) {
  // Two impressions, one for each list. As none is played, both are free again for the second
  // pass.
  startWith({audioAd("a", R"({"impressionCount": 2})")});
  const auto finish = [](const SlotAnswer& slot) { TEAdPolicyEngine_DidFinishAdSlot(kRadio, slot.identifier, 0); };

  for (const bool returnsFirst : {true, false}) {
    SCOPED_TRACE(returnsFirst);
    const SlotAnswer slot = obtainSlot();
    // Does one half in either order. After that both impressions must still be held, and only the
    // other half releases them.
    returnsFirst ? returnAds(slot) : finish(slot);
    EXPECT_TRUE(isCheckedOut(slot.engagedAd()) && isCheckedOut(slot.notEngagedAd()));
    returnsFirst ? finish(slot) : returnAds(slot);
    EXPECT_FALSE(isCheckedOut(slot.engagedAd()) || isCheckedOut(slot.notEngagedAd()));
  }
  EXPECT_THAT(sent(kTERequestType_LogImpression), IsEmpty());
}

TEST_F(RadioSlots, OneThatFallsShortIsReportedOnceWithWhatTheHostPlayed) {
  answerSlotsWith(R"({"slotAdCount": 1, "visuallyEngagedSlotAdCount": 4})");
  // Four ads are wanted for an engaged user. "a" and "b" fill two places, which leaves 2 unfilled.
  // "untagged" lacks its tag and "far" is outside its area, and each is counted under its own
  // reason.
  startWith({
      audioAd("a", R"({"impressionCount": 2})"),
      audioAd("b", R"({"impressionCount": 2})"),
      audioAd("untagged", R"({"matchTagClause": [{"tags": ["jazz"]}]})"),
      videoAd("far", R"({"geofences": [{"latitude": 10, "longitude": 10, "radius": 100}]})"),
  });
  const double retrievalTime = TEUnixTimeNow();
  const SlotAnswer slot = obtainSlot({.previousSongData = serialized({})});
  clock.advance(20s);
  TEAdPolicyEngine_WillBeginAdSlot(kRadio, slot.identifier, true, kTEAdSpaceType_SongBreak);
  EXPECT_THAT(sent(kTERequestType_LogUnfilledSlotAds), IsEmpty());
  // One of the two scheduled ads was skipped, so 2 - 1 = 1 was played. The report is made here and
  // not when the slot begins, and finishing again adds no second one.
  finishSlot(slot, 1);
  TEAdPolicyEngine_DidFinishAdSlot(kRadio, slot.identifier, 1);

  const std::vector<TEDictionary> reports = sent(kTERequestType_LogUnfilledSlotAds);
  ASSERT_THAT(reports, SizeIs(1));
  EXPECT_THAT(
      reports[0],
      AllOf(HasEntry(keys::slotIdentifier, "break"), HasEntry(keys::slotWasVisuallyEngaged, true),
            HasEntry(keys::requestedAdCount, 4), HasEntry(keys::unfilledAdCount, 2), HasEntry(keys::playedAdCount, 1),
            HasEntry(keys::tagMismatchAdCount, 1), HasEntry(keys::locationMismatchAdCount, 1),
            HasEntry(keys::unfilledTimestamp, retrievalTime), HasEntry(keys::playbackStartTime, retrievalTime + 20),
            HasEntry(keys::adSpace, kTEAdSpaceType_SongBreak), HasEntry(keys::stationData, station()),
            HasEntry(keys::previousSongData, serialized({})), HasEntry(keys::nextSongData, nullptr)));
  EXPECT_THAT(reports[0].dictionary(keys::requestProperties), HasEntry(keys::appID, kRadio));
  EXPECT_THAT(computedTags(reports[0]), Contains("visually-engaged"));
}

TEST_F(RadioSlots, OnlyTheShortfallOfTheAdsThatWereBegunIsReported) {
  answerSlotsWith(R"({"slotAdCount": 2, "visuallyEngagedSlotAdCount": 1})");
  startWith({audioAd("a", R"({"impressionCount": 2})")});

  // The two impressions of "a" give one ad to each list. That is all an engaged user needs but one
  // short of the two for others, so beginning the slot as engaged means no shortfall.
  const SlotAnswer begunEngaged = obtainSlot();
  TEAdPolicyEngine_WillBeginAdSlot(kRadio, begunEngaged.identifier, true, kTEAdSpaceType_SongBreak);
  finishSlot(begunEngaged);
  EXPECT_THAT(sent(kTERequestType_LogUnfilledSlotAds), IsEmpty());

  // A slot that was not begun counts as not engaged and has no start time. Its 1 scheduled minus 3
  // skipped gives -2, which is logged and then reported as 0.
  finishSlot(obtainSlot({"never begun"}), 3);
  EXPECT_THAT(sent(kTERequestType_LogUnfilledSlotAds),
              ElementsAre(AllOf(HasEntry(keys::slotWasVisuallyEngaged, false), HasEntry(keys::playedAdCount, 0),
                                HasEntry(keys::playbackStartTime, nullptr))));
  EXPECT_THAT(log.lines(), Contains("Nonsensical played count: Scheduled (1) - Skipped (3) = Played (-2)"));
}

TEST_F(RadioSlots, HaveTheTagsOfTheClientTheStationTheSongsTheServerAndTheMoment) {
  subscribeToVelm();
  answerSlotsWith(R"({"tags": ["from-server"]})");
  // Without ads the slot stays unfilled, and the report on that lists the tags.
  startWith({});
  TEAdServer_SetTagContextForClient(kRadio, array({"from-client"}));
  finishSlot(obtainSlot({.stationData = serialized({{"jazz", true}, {"rock", false}}),
                         .previousSongData = serialized({{"decade", 60}}),
                         .nextSongData = serialized({{"live", true}})}));

  // A true value gives the bare key and a number is appended to it, so 60 becomes "decade-60",
  // while the false "rock" gives no tag. Keys of the station get the prefix "stn-", those of the
  // songs do not.
  EXPECT_THAT(computedTags(sent(kTERequestType_LogUnfilledSlotAds).at(0)),
              UnorderedElementsAre("from-client", "stn-jazz", "decade-60", "live", "from-server", "velm",
                                   TEAdSlotQuarterHourTag(clock.now())));
}

TEST(QuarterHourTag, FollowsTheLocalMinute) {
  // An offset of 5:45 separates local quarters from those of UTC: time 0 falls on local minute 45,
  // and the next full local hour comes 15 minutes later.
  setenv("TZ", "<+0545>-5:45", 1);
  constexpr PLAbsoluteTime kLocalFullHour = 15 * 60;
  // Each quarter includes its start and excludes its end. Minute -601 is 11 hours back plus 59
  // minutes and so lies in the last quarter; a plain remainder would give -1 instead. NaN has a
  // tag of its own.
  const std::pair<double, const char*> cases[] = {{0, "0-15"},   {14.99, "0-15"}, {15, "15-30"},
                                                  {30, "30-45"}, {45, "45-0"},    {59.99, "45-0"},
                                                  {60, "0-15"},  {-601, "45-0"},  {NAN, "BADTIME"}};
  for (const auto& [minute, tag] : cases) {
    EXPECT_STREQ(TEAdSlotQuarterHourTag(kLocalFullHour + minute * 60), tag) << minute;
  }
}

TEST_F(RadioSlots, AreServedFromTheCachesWhenTheResponseBringsNothingUsable) {
  startWithOneAd();
  // Neither null nor a negative count asks for an ad, so the slot is empty without counting as
  // unfilled.
  answerSlotsWith(R"({"slotAdCount": null, "visuallyEngagedSlotAdCount": -1})");
  const SlotAnswer unwanted = obtainSlot();
  EXPECT_FALSE(unwanted.hasAds());
  finishSlot(unwanted);
  EXPECT_THAT(sent(kTERequestType_LogUnfilledSlotAds), IsEmpty());

  for (const char* changes : {R"({"responses": null})", R"({"responses": [{"batchId": "without a specification"}]})"}) {
    answerSlotsWith(changes);
    const SlotAnswer slot = obtainSlot();
    EXPECT_THAT(names(slot.notEngaged), ElementsAre("a")) << changes;
    // Gives the ad back, or the next response would find the cache empty.
    finishSlot(slot);
  }
}

TEST_F(RadioSlots, WaitUntilTheHostHasValidatedEveryNewAd) {
  static TELockedValue<std::function<void()>> accept;
  TEAdServerSetAdValidationCallback(
      [](void*, int32_t token, PLURLRef, PLStringRef, PLStringRef, TECreativeType type, PLDictionaryRef ad) {
        // The answer may run long after the callback has returned, so it holds the ad in a
        // `TEDictionary` of its own.
        const auto answer = [=, ad = TEDictionary(ad)] {
          TEAdServerAcceptAdData(token, nullptr, nullptr, nullptr, type, ad);
        };
        // The audio ad is accepted at once and the video ad held back, so the slot has one valid
        // ad early on and must still wait for the better one.
        type == kTECreativeType_Video ? accept.set(answer) : answer();
      },
      nullptr);
  startWith({audioAd("prompt"), videoAd("slow", R"({"priority": 2})")});

  requestSlot();
  EXPECT_THAT(slotAnswers(), IsEmpty());
  accept.get()();
  EXPECT_THAT(names(slotAnswers().at(0).notEngaged), ElementsAre("slow"));
}

TEST_F(RadioSlots, TheFirstOfALaunchWaitsForTheStoredAdsSoThatTheyAreNotSentAgain) {
  launch([&] {
    startWithOneAd();
    // Gives the ad time to be stored, as the second launch depends on finding it.
    clock.advance(6s);
  });
  launch([&] {
    startWith({audioAd("a")});
    TEWorkQueue& slowDisk = TEPersistenceManager::sharedInstance().getWorkQueue();
    // Loading the stored ads is held up while the slot is requested and the server offers the same
    // ad again. If the request did not wait, "a" would arrive as a new ad with a fresh impression,
    // and the second slot below could be filled too.
    slowDisk.suspend();
    requestSlot();
    clock.settle();
    slowDisk.resume();

    EXPECT_THAT(names(slotAnswers().at(0).notEngaged), ElementsAre("a"));
    server.setAds({});
    EXPECT_FALSE(obtainSlot({"second"}).hasAds()) << "The ad's one impression was handed out twice.";
  });
}

TEST_F(RadioSlots, OfABurstEachIsAnsweredOnceAndOnlyTheLastGetsAds) {
  startWithOneAd();
  server.hold(kTERequestType_AdSlot);
  requestSlot({"in flight"});
  clock.settle();
  // The first request is already at the server, so these three have to wait, and each newcomer
  // ends the wait of the one before it. "second" and "third" are answered without being sent.
  for (const char* identifier : {"second", "third", "last"}) requestSlot({identifier});
  clock.settle();
  server.release(kTERequestType_AdSlot);

  for (const char* identifier : {"in flight", "second", "third"}) expectOneAnswerWithoutAds(identifier);
  ASSERT_THAT(slotAnswers("last"), SizeIs(1));
  // The server has nothing left, so the ad must have gone back to the cache when the answer for
  // "in flight" was discarded.
  EXPECT_THAT(names(slotAnswers("last")[0].notEngaged), ElementsAre("a"));
  EXPECT_THAT(requestedSlots(), ElementsAre("in flight", "last"));
  EXPECT_THAT(log.lines(), Contains("Discarding ads from completed slot request; another request is pending."));
  EXPECT_THAT(sent(kTERequestType_LogImpression), IsEmpty());
}

TEST_F(RadioSlots, OneThatIsOvertakenWhileTheHostConstructsItIsNeverSent) {
  startWithOneAd();
  // Leaves the constructions of this slot open, as a slow host would.
  onConstruction([](const Construction&) {});
  requestSlot({"overtaken"});
  const std::vector<Construction> soFar = constructions();
  onConstruction([](const Construction& construction) { construction.complete(); });
  requestSlot({"last"});
  // The new slot waits while the constructions of the overtaken one are still open.
  EXPECT_THAT(slotAnswers("last"), IsEmpty());
  // The last two are the audio and the video request of the overtaken slot; those before belong to
  // the slot that filled the cache.
  for (const Construction& construction : std::span(soFar).last(2)) construction.complete();

  expectOneAnswerWithoutAds("overtaken");
  EXPECT_THAT(requestedSlots(), ElementsAre("last"));
}

TEST_F(RadioSlots, RequestsThatRaceWithTheirAnswersAreAnsweredOnceAndLeaveNothingCheckedOut) {
  constexpr int kCount = 40;
  startWithOneAd();
  for (int i = 0; i < kCount; ++i) {
    const size_t arrived = server.count(kTERequestType_AdSlot);
    requestSlot({std::to_string(i)});
    // After every fourth request (3, 7, ... 39) the test waits until the server has one more than
    // before, so that answers arrive among the requests that follow. The others come in bursts and
    // overtake one another.
    if (i % 4 == 3) server.waitFor(kTERequestType_AdSlot, arrived + 1);
  }
  for (int i = 0; i < kCount; ++i) {
    const std::vector<SlotAnswer> answered = slotAnswers(std::to_string(i));
    ASSERT_THAT(answered, SizeIs(1)) << i;
    finishSlot(answered[0]);
  }
  expectTheAdIsFree();
}

TEST_F(RadioSlots, GetNoAdsAfterAFailureAndAreNotSentWhileTheServerIsInBackoff) {
  startWithOneAd();
  server.answerOnce(kTERequestType_AdSlot, status(500));
  EXPECT_FALSE(obtainSlot({"failed"}).hasAds());
  // 29 s after the failure the server is still left alone: the slot is answered at once and is
  // missing from the requests below. At 31 s requests go out again.
  clock.advance(29s);
  EXPECT_FALSE(obtainSlot({"too early"}).hasAds());

  clock.advance(2s);
  expectTheAdIsFree();
  EXPECT_THAT(requestedSlots(), ElementsAre("failed", "later"));
}

TEST_F(RadioSlots, OneThatTheServerNeverAnswersEndsAfterThirtySeconds) {
  startWithOneAd();
  server.hold(kTERequestType_AdSlot);
  requestSlot();
  clock.advance(29s);
  EXPECT_THAT(slotAnswers(), IsEmpty());
  // The limit is reached at exactly 30 s, and the host gets its one answer although the server is
  // still holding the request.
  clock.advance(1s);
  expectOneAnswerWithoutAds("break");
}

TEST_F(RadioSlots, CarryOnlyTheBatchRequestsThatTheHostCompleted) {
  startWithOneAd();
  const auto decline = [](const Construction& construction) {
    TEAdServer_SetPropertiesForAdRequest(construction.token, nullptr, nullptr, nullptr);
  };
  onConstruction(decline);
  // With both constructions declined there is nothing to send, but the host must still be
  // answered.
  EXPECT_FALSE(obtainSlot().hasAds());
  EXPECT_THAT(requestedSlots(), IsEmpty());

  onConstruction([=](const Construction& c) { c.type == kTECreativeType_Video ? decline(c) : c.complete(); });
  expectTheAdIsFree();
  // The video request is left out and the audio request goes alone. It is the first to be sent at
  // all, as the earlier slot was not.
  EXPECT_EQ(sent(kTERequestType_AdSlot).at(0).array(keys::requests).size(), 1);
}

TEST_F(RadioSlots, OneWhoseRequestIsInvalidIsAnsweredAndDoesNotBlockTheNext) {
  startWithOneAd();
  // An empty dictionary does not make a valid request. Building the message fails an assertion,
  // after which the slot must be answered and cleared away, or the next would wait behind it.
  onConstruction([](const Construction& construction) { construction.complete(array({dictionary()})); });
  EXPECT_FALSE(obtainSlot().hasAds());
  EXPECT_THAT(log.assertions(), ElementsAre(StartsWith("Unable to construct server request")));

  onConstruction([](const Construction& construction) { construction.complete(); });
  expectTheAdIsFree();
}

TEST_F(RadioSlots, OneWithoutACallbackHoldsNoAd) {
  startWithOneAd();
  // The request is still sent, but nobody could return an ad from it, so none may be checked out.
  TEAdPolicyEngine_RequestAdsForSlot(kRadio, PLSTR("unheard"), nullptr, nullptr, nullptr, false, nullptr, nullptr);
  EXPECT_THAT(requestedSlots(), ElementsAre("unheard"));
  expectTheAdIsFree();
}

TEST_F(RadioSlots, AnAdThatFailsIsReportedAndEvictedAndTheTimeUntilItsReturnDoesNotCount) {
  answerSlotsWith(R"({"slotAdCount": 2})");
  startWith({audioAd("a", R"({"bannerImpressionThreshold": 10, "priority": 2, "impressionCount": 9})"),
             audioAd("b", R"({"impressionCount": 9})")});
  const SlotAnswer slot = obtainSlot();
  ASSERT_THAT(names(slot.notEngaged), ElementsAre("a", "b"));

  TEAdPolicyEngine_AdStarted(kRadio, slot.notEngagedAd(0));
  clock.advance(2s);
  // "a" fails after 2 s of its 10, and "b" without having started. For "b" no URL is given, which
  // is reported as an empty list.
  TEAdPolicyEngine_AdFailed(kRadio, slot.notEngagedAd(0), url("http://localhost/a.ogg"));
  TEAdPolicyEngine_AdFailed(kRadio, slot.notEngagedAd(1), nullptr);
  // If playback were still running, the minute until the return would bring "a" to 62 s, well past
  // its 10, and an impression would be logged.
  clock.advance(1min);
  finishSlot(slot);

  const auto failure = HasEntry(keys::errorCode, kTEClientErrorCode_MediaPlaybackFailure);
  EXPECT_THAT(sent(kTERequestType_ServerError),
              UnorderedElementsAre(AllOf(failure, HasEntry(keys::failingURLs, array({"http://localhost/a.ogg"}))),
                                   AllOf(failure, HasEntry(keys::failingURLs, array()))));
  EXPECT_THAT(sent(kTERequestType_LogImpression), IsEmpty());
  EXPECT_FALSE(isCheckedOut(slot.notEngagedAd(0)));

  server.setAds({});
  // Both ads had impressions left, so the empty slot shows that they were evicted and not used up.
  EXPECT_FALSE(obtainSlot().hasAds());
}

}  // namespace
}  // namespace test
