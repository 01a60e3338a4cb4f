// How a cache gets new ads: the host's share in the request and in the validation, failures, and cancelling.
#include <atomic>
#include <cmath>

#include "adserver/cache/TEAdCacheController.h"
#include "foundation/TEErrors.h"
#include "services/network/TEBackoffRecordManager.h"
#include "tests/end_to_end/AdCacheFixture.h"

namespace test {
namespace {

using namespace testing;

// Requests are made as the host makes them, and their outcomes read as short strings: the
// identifier of the ad, "error" with its code, or "waiting". Most tests hold or script the
// server's answer and then move the clock to find out when a request is answered.
class BatchRequests : public AdCacheFixture {
 protected:
  /// The test answers them itself.
  void leaveConstructionsOpen() {
    onConstruction([](const Construction&) {});
  }

  /// The request waits until the interval has all but passed, and is then given the ad.
  void expectServedAfter(int32_t request, std::chrono::milliseconds interval, const char* ad) {
    clock.advance(interval - 10ms);
    EXPECT_EQ(outcome(request), "waiting");
    clock.advance(20ms);
    EXPECT_EQ(outcome(request), ad);
  }
};

TEST_F(BatchRequests, CarryWhatTheHostAddsAndTheTagsOfEveryRequestThatWaits) {
  // A count of 2 lets the one ad answer both requests from a single batch.
  startWith({audioAd("a", R"({"impressionCount": 2})")});
  leaveConstructionsOpen();
  TEAdServer_SetTagContextForClient(kClient, array({"client"}));
  const int32_t first = requestAd({.type = kTECreativeType_Audio, .section = string("news"), .tags = array({"one"})});
  const Construction asked = constructions().at(0);
  EXPECT_THAT(asked, FieldsAre(1, IsValue(url(server.url())), IsValue(kClient), IsValue("news"), kTECreativeType_Audio,
                               HasEntry("storefront", kStorefront), HasEntry("appID", kClient)));
  const int32_t second =
      requestAd({.type = kTECreativeType_Audio, .section = string("news"), .tags = array({"two", "one"})});
  // An open construction does not time out, and the second request joins it instead of starting
  // its own.
  clock.advance(1h);

  asked.headers.set(PLSTR("X-Host"), "player");
  asked.properties.set(keys::appVersion, "7");
  asked.complete(array({"requester"}));
  // Only the first completion counts. The change after it must not reach the server, and
  // completing again must not send a second batch.
  asked.properties.set(keys::appVersion, "changed too late");
  asked.complete();

  EXPECT_EQ(outcome(first), "a");
  EXPECT_EQ(outcome(second), "a");
  EXPECT_THAT(constructions(), SizeIs(1));
  EXPECT_THAT(sent(kBatch),
              ElementsAre(AllOf(
                  HasEntry("tags", array({"client", "one", "two", "one"})),
                  HasEntry("requesterIdentifier", array({"requester"})),
                  HasPart(keys::requestProperties, AllOf(HasEntry("appVersion", "7"), Not(HasEntry("TevraID", nullptr)),
                                                         HasEntry("MelodanStore", kStorefront))))));
  EXPECT_EQ(server.requests(kBatch).at(0).header("X-Host"), "player");
}

TEST_F(BatchRequests, CarryOnlyTheLibrarysOwnCoarseLocation) {
  onConstruction([](const Construction& construction) {
    construction.properties.merge(
        parseObject(R"({"latitude": 1.5, "horizontalAccuracy": 5, "predictedLongitude": 2.5})"));
    construction.complete();
  });
  start();
  nextAd();
  // What the host merged in under the location keys is removed, not merely overridden: the library
  // has no location of its own yet.
  EXPECT_THAT(lastBatchRequest(), HasPart(keys::requestProperties,
                                          AllOf(HasEntry("latitude", nullptr), HasEntry("horizontalAccuracy", nullptr),
                                                HasEntry("predictedLongitude", nullptr))));

  TEAdServer_SetCurrentLocation(50.01, 8.01, 0, 80, 360, 5);
  // The section has a cache of its own, so this asks the server at once although the first cache
  // has just been answered.
  nextAd({.section = string("located")});
  const TEDictionary properties = lastBatchRequest().dictionary(keys::requestProperties);
  // The value must be blurred but still near: up to 0.022 degrees off, yet not within 0.001. For
  // 50.01, a value of 50.005 passes while 50.0105 is too exact.
  const auto IsCoarsely = [](double exact) {
    return Optional(AllOf(DoubleNear(exact, 0.022), Not(DoubleNear(exact, 0.001))));
  };
  EXPECT_THAT(properties.number(keys::latitude), IsCoarsely(50.01));
  EXPECT_THAT(properties.number(keys::longitude), IsCoarsely(8.01));
  // The prediction lies 0.6475 degrees north of the given latitude, far more than the tolerance,
  // so repeating the current position would not pass.
  EXPECT_THAT(properties.number(keys::predictedLatitude), IsCoarsely(50.6575));
  EXPECT_EQ(properties.number(keys::horizontalAccuracy), 3000);
}

TEST_F(BatchRequests, AreNotSentWithoutValidPropertiesAndTheRequestGoesOnWaiting) {
  startWith({bannerAd("a")});
  leaveConstructionsOpen();
  const int32_t request = requestAd();
  // Null properties are refused silently and badly typed ones with a log line, hence the single
  // line expected below. Each announcement that properties are available opens another
  // construction, so the loop uses up numbers 0 and 1 and leaves number 2 open.
  for (const TEDictionary& properties : {TEDictionary(), TEDictionary(dictionary({{"screenWidth", "wide"}}))}) {
    TEAdServer_SetPropertiesForAdRequest(constructions().back().token, nullptr, properties, nullptr);
    clock.advance(1h);
    EXPECT_EQ(outcome(request), "waiting");
    TEAdServerRequestPropertiesBecameAvailable();
  }
  EXPECT_THAT(sent(kBatch), IsEmpty());
  EXPECT_THAT(log.lines(), Contains(StartsWith("The provided request properties are not valid: ")).Times(1));

  constructions().at(2).complete();
  EXPECT_EQ(outcome(request), "a");
}

TEST_F(BatchRequests, ThatCannotBeEncodedFailTheirRequestsAndDoNotBlockTheCache) {
  startWith({bannerAd("a")});
  // A tag has to be a string. The number makes the whole request impossible to encode, which fails
  // it at once instead of leaving it waiting.
  EXPECT_EQ(nextAd({.tags = array({7})}), "error -1005");
  EXPECT_THAT(log.assertions(), ElementsAre(StartsWith("Unable to construct server request")));

  // The cache must have given up the failed exchange, or this request would wait for it forever.
  const int32_t next = requestAd();
  clock.advance(30s);
  EXPECT_EQ(outcome(next), "a");
}

TEST_F(BatchRequests, KeepTheServersIntervalOrOneSecondInASection) {
  start();
  // Each case has a client or section of its own and so a fresh cache, which keeps the interval of
  // one case out of the next. A section keeps one second even when the server asks for 100.
  const struct {
    AdRequest request;
    const char* response;
    std::chrono::milliseconds interval;
  } cases[] = {
      {{.bundleID = string("told")}, R"({"minimumIntervalBeforeNextRequest": 100})", 100s},
      {{.bundleID = string("not.told")}, "{}", 30s},
      {{.section = string("news")}, R"({"minimumIntervalBeforeNextRequest": 100})", 1s},
  };
  for (const auto& [request, response, interval] : cases) {
    SCOPED_TRACE(interval.count());
    answerOnce({bannerAd("first")}, response);
    answerOnce({bannerAd("second")});
    // Takes the only ad of the first response. The cache is then empty, and the next request has
    // to wait for another batch.
    EXPECT_EQ(nextAd(request), "first");
    expectServedAfter(requestAd(request), interval, "second");
  }
}

TEST_F(BatchRequests, WaitAtMostADayForTheServersIntervalAndNotAtAllOnceBackoffIsReset) {
  start();
  const struct {
    double asked;
    std::chrono::milliseconds kept;
  } cases[] = {
      {1e9, 24h},
      // One that cannot be kept is taken as none.
      {INFINITY, 30s},
      {NAN, 30s},
      {-5, 30s},
      {30, 30s},
  };
  for (int i = 0; const auto& [asked, kept] : cases) {
    SCOPED_TRACE(asked);
    // Another client for each case, from client.1 to client.5, so that no cache inherits an
    // interval.
    const AdRequest request{.bundleID = string("client." + std::to_string(++i))};
    for (const char* name : {"first", "second"}) {
      // Built as a dictionary and not from JSON text, because JSON has no way to write infinity or
      // NaN.
      server.answerOnce(
          kBatch, dictionary({{keys::ad, array({bannerAd(name)})}, {keys::minimumIntervalBeforeNextRequest, asked}}));
    }
    answerOnce({bannerAd("third")});
    EXPECT_EQ(nextAd(request), "first");
    // The first interval has only begun. Resetting lets the second request through at once, while
    // the interval of its own response then holds back the third.
    TEAdServerResetAllBackoff();
    EXPECT_EQ(nextAd(request), "second");
    expectServedAfter(requestAd(request), kept, "third");
  }
}

TEST_F(BatchRequests, PassEachKindOfFailureOnAndReportTheWaitOnlyIfNoResponseCame) {
  start();
  // The first two cases count as no response: a failing status and an unreadable body. The last
  // two are proper answers that merely bring no ad. Code 1 occurs in two domains, which is why the
  // domain is compared too.
  const struct {
    Answer answer;
    const char* domain;
    PLIndex code;
    int unfilledCount;
  } cases[] = {
      {status(503), "tevrakit.httprequester", 1, 1},
      {damagedBody(), "TEErrorDomain", kTEErrorNoResponse, 1},
      {response(R"({"error": "CONFIGURATION_ERROR", "ad": [{"impressionCount": 1}]})"), "TEErrorDomain", 2, 0},
      {response(R"({"adUpdates": [{"uniqueIdentifier": "unknown"}]})"), "TEErrorDomain", 1, 0},
  };
  for (const auto& [answer, domain, code, unfilledCount] : cases) {
    SCOPED_TRACE(code);
    server.answerOnce(kBatch, answer);
    server.hold(kBatch);
    const int32_t failing = requestAd();
    // The request waits four seconds for its failure, which is the duration the next batch may
    // have to report.
    clock.advance(4s);
    server.release(kBatch);
    ASSERT_EQ(outcome(failing), "error " + std::to_string(code));
    EXPECT_EQ(text(PLErrorGetDomain(answers(failing)[0].error)), domain);

    // Long enough for any backoff to end. The hour itself is not reported, as no request is
    // waiting during it.
    clock.advance(1h);
    answerOnce({bannerAd("a")});
    EXPECT_EQ(nextAd(), "a");
    // The new request counts itself, hence the added 1. After a 503 the batch reports 2 clients
    // and 4 seconds; after an answer without ads it reports 1 and 0, as the server already knows
    // of that failure.
    EXPECT_THAT(lastBatchRequest(),
                HasPart(keys::requestProperties, AllOf(HasEntry("unfilledClientCount", unfilledCount + 1),
                                                       HasEntry("unfilledDuration", unfilledCount * 4.0))));
    clock.advance(1h);
  }
}

TEST_F(BatchRequests, TimeOutAfterThirtySeconds) {
  server.hold(kBatch);
  start();
  const int32_t request = requestAd();
  clock.advance(29s);
  EXPECT_EQ(outcome(request), "waiting");
  clock.advance(2s);
  EXPECT_THAT(outcome(request), StartsWith("error"));
}

TEST_F(BatchRequests, BackOffTwiceAsLongAfterEachEmptyAnswerUntilOneBringsAds) {
  server.answer(kBatch, response(R"({"error": "NO_QUALIFIED", "minimumIntervalBeforeNextRequest": 0})"));
  start();
  // Each call checks both sides of a pause, 100 ms before its end and right at it. The answer it
  // receives starts the next pause, so the calls must follow each other without a gap.
  const auto expectPause = [&](std::chrono::milliseconds pause, const char* expected) {
    const int32_t request = requestAd();
    clock.advance(pause - 100ms);
    EXPECT_EQ(outcome(request), "waiting") << pause.count();
    clock.advance(100ms);
    EXPECT_EQ(outcome(request), expected) << pause.count();
  };
  EXPECT_EQ(nextAd(), "error 1");
  // The pauses double up to 240 seconds and stay there: after the fifth empty answer the call
  // below expects 240 again, not 480. The server's own interval of 0 does not shorten them.
  for (const auto pause : {30s, 60s, 120s, 240s}) expectPause(pause, "error 1");

  answerOnce({bannerAd("a")}, R"({"minimumIntervalBeforeNextRequest": 0})");
  expectPause(240s, "a");
  // The ad has ended the backoff, and its response asks for no interval, so this goes out at once.
  // Its empty answer starts again at 30 seconds.
  EXPECT_EQ(nextAd(), "error 1");
  expectPause(30s, "error 1");
}

TEST_F(BatchRequests, WaitForAServerThatFailedAnotherCacheWhileCachedAdsStillGoOut) {
  startWith({bannerAd("banner", R"({"impressionCount": 2})"), audioAd("audio")});
  EXPECT_EQ(nextAd(), "banner");
  // The video cache has the failure, but the pause applies to the server. The audio cache has to
  // observe it although it has not asked for anything yet, while the banner cache can still
  // deliver because it needs no request.
  server.answerOnce(kBatch, status(500));
  EXPECT_EQ(nextAd({.type = kTECreativeType_Video}), "error 1");

  const int32_t audio = requestAd({.type = kTECreativeType_Audio});
  clock.advance(29s);
  EXPECT_EQ(nextAd(), "banner");
  EXPECT_EQ(outcome(audio), "waiting");
  EXPECT_THAT(log.lines(), Contains(EndsWith("Audio, 0 impressions]: Enqueuing ad request; in backoff for 30.0s")));
  clock.advance(1s);
  EXPECT_EQ(outcome(audio), "audio");
}

using Cancelling = BatchRequests;

TEST_F(Cancelling, AnswersThatRequestOnceAndLeavesTheBatchToTheOthers) {
  server.hold(kBatch);
  startWith({bannerAd("a")});
  const int32_t cancelled = requestAd();
  const int32_t kept = requestAd();
  clock.settle();
  // Cancelling twice, or cancelling a number that was never given out, must change nothing. The
  // remaining request keeps the shared batch alive.
  for (const int32_t number : {cancelled, cancelled, 99}) TEAdServerCancelRequest(number);
  EXPECT_EQ(outcome(cancelled), "error -1001");

  server.release(kBatch);
  EXPECT_EQ(outcome(kept), "a");
  TEAdServerCancelRequest(kept);
  EXPECT_EQ(outcome(kept), "a");
  EXPECT_THAT(sent(kBatch), SizeIs(1));
}

TEST_F(Cancelling, TheLastRequestAbandonsTheExchangeWithoutBackoff) {
  server.hold(kBatch);
  startWith({bannerAd("a")});
  const int32_t cancelled = requestAd();
  clock.settle();
  TEAdServerCancelRequest(cancelled);
  const int32_t next = requestAd();
  // The second batch goes out while the server still holds the first: with nobody left waiting,
  // the first exchange no longer blocks the cache, nor does abandoning it count as a failure.
  EXPECT_THAT(sent(kBatch), SizeIs(2));
  server.release(kBatch);
  EXPECT_EQ(outcome(next), "a");
}

TEST_F(Cancelling, DuringTheConstructionStillFillsTheCache) {
  startWith({bannerAd("a")});
  leaveConstructionsOpen();
  const int32_t cancelled = requestAd();
  const Construction construction = constructions().at(0);
  TEAdServerCancelRequest(cancelled);
  // The construction goes on although its only request is gone. The batch it sends stocks the
  // cache, and the request below is served from there without a second batch.
  construction.complete();
  EXPECT_EQ(outcome(cancelled), "error -1001");
  EXPECT_EQ(nextAd(), "a");
  EXPECT_THAT(sent(kBatch), SizeIs(1));
}

TEST_F(Cancelling, AnExchangeThatHasJustEndedDoesNotFailTheNextRequest) {
  server.answerOnce(kBatch, response(R"({"error": "NO_QUALIFIED"})"));
  server.hold(kBatch);
  startWith({bannerAd("a")});
  const int32_t cancelled = requestAd();
  clock.advance(10s);

  // The answer goes through the queue in several jobs, of which the last tells the controller. This job takes turns
  // with them, so as to cancel and ask again just before that one.
  TELockedValue<TEDictionary> delivered;
  std::function<void()> interpose = [&] {
    // A recent success means that the response has been noted but the controller not yet told.
    // Until then the job queues itself again behind the jobs of the answer, letting one of them
    // run each time.
    if (!TEServerBackoffHadRecentSuccess(nullptr)) return TEDispatchAsyncFunction(TEAdServerQueue(), interpose);
    // Already on the library's queue, the job calls the controller directly, so that the
    // cancelling and the new request both take effect before the last job of the answer runs.
    TEAdCacheController::cancelRequestEverywhere(cancelled);
    const auto completion = [&](int32_t, PLDictionaryRef ad, PLErrorRef) { delivered.set(ad); };
    TEAdCacheController::controllerForKey({kClient, nullptr, kTECreativeType_Banner, nullptr})
        .enqueueAdRequest(nullptr, completion, nullptr);
  };
  // With the queue stopped, the answer arrives and its first job is lined up ahead of the
  // interposed one. Without this the answer could be handled completely before the first turn.
  TEAdServerQueue().suspend();
  server.release(kBatch);
  clock.settle();
  TEDispatchAsyncFunction(TEAdServerQueue(), interpose);
  TEAdServerQueue().resume();

  EXPECT_EQ(outcome(cancelled), "error -1001");
  // The late NO_QUALIFIED belongs to the cancelled request. The new one must get the ad from a
  // batch of its own.
  EXPECT_THAT(delivered.get(), HasEntry("uniqueIdentifier", "a"));
}

/// A host that is offered each new ad, and answers when the test says so.
class Validation : public AdCacheFixture {
 protected:
  struct Offer {
    int32_t token;
    TEString section;
    TEMutableDictionary ad;
  };

  Validation() { TEAdServerSetAdValidationCallback(receive, this); }

  Offer offer(const std::string& name) const {
    // Settles before taking the lock, because the callback needs the same mutex to store its
    // offer. A name that was never offered throws.
    clock.settle();
    const std::lock_guard lock(mutex_);
    return offers_.at(name);
  }

  static void accept(int32_t token, PLDictionaryRef ad) {
    // The token alone decides which ad is meant: the other arguments are null, and the type is
    // video even for a banner.
    TEAdServerAcceptAdData(token, nullptr, nullptr, nullptr, kTECreativeType_Video, ad);
  }

  void accept(const std::string& name) const { accept(offer(name).token, offer(name).ad); }

 private:
  static void receive(void* host, int32_t token, PLURLRef, PLStringRef, PLStringRef section, TECreativeType,
                      PLDictionaryRef ad) {
    auto& self = *static_cast<Validation*>(host);
    const std::lock_guard lock(self.mutex_);
    self.offers_[text(PLDictionaryGetValue(ad, keys::uniqueIdentifier))] = {token, section,
                                                                            TEMutableDictionary::from(ad)};
  }

  mutable std::mutex mutex_;
  std::map<std::string, Offer> offers_;
};

TEST_F(Validation, HoldsTheCacheUntilEveryAdIsAnsweredAndReportsARejection) {
  startWith({bannerAd("good", R"({"impressionCount": 2})"), bannerAd("bad", R"({"priority": 1})")});
  const int32_t request = requestAd({.section = string("news")});
  accept("good");
  clock.advance(1h);
  // This second request joins the first instead of causing another batch. Its number is the next
  // one, which is how it is found again below.
  EXPECT_EQ(nextAd({.section = string("news")}), "waiting");
  EXPECT_THAT(sent(kBatch), SizeIs(1));

  const Offer bad = offer("bad");
  EXPECT_THAT(bad.section, IsValue("news"));
  TEAdServerRejectAdData(bad.token, bad.ad, kTEClientErrorCode_AssetRetrieveFailure, PLSTR("no image"),
                         array({"http://a/image"}));
  EXPECT_EQ(outcome(request), "good");
  EXPECT_EQ(outcome(request + 1), "good");
  EXPECT_THAT(
      sent(kTERequestType_ServerError),
      ElementsAre(AllOf(HasEntry("errorCode", kTEClientErrorCode_AssetRetrieveFailure),
                        HasEntry("errorDetails", "no image"), HasEntry("failingURLs", array({"http://a/image"})),
                        HasPart(keys::badResponse, HasEntry("uniqueIdentifier", "bad")),
                        HasPart(keys::metaData, HasEntry("batchId", "batch-1")))));
}

TEST_F(Validation, DropsAnAdThatIsAcceptedAsNothingOrAsNonsenseWithoutAReport) {
  startWith({bannerAd("nothing"), bannerAd("nonsense")});
  const int32_t request = requestAd();
  accept(offer("nonsense").token, dictionary({{"impressionCount", "many"}}));
  // A rejection without an ad is refused by an assertion and does not count as an answer, so the
  // token stays open and the request goes on waiting.
  TEAdServerRejectAdData(offer("nothing").token, nullptr, kTEClientErrorCode_NoBannerContent, nullptr, nullptr);
  EXPECT_EQ(outcome(request), "waiting");
  EXPECT_THAT(log.assertions(), ElementsAre("TEAdServerRejectAdData: When rejecting an ad, adData must not be NULL."));

  // Accepting null does count. It settles the last open ad, and as none is left the request fails,
  // without a report to the server.
  accept(offer("nothing").token, nullptr);
  EXPECT_EQ(outcome(request), "error 1");
  EXPECT_THAT(sent(kTERequestType_ServerError), IsEmpty());
}

TEST_F(Validation, TakesOneAnswerForEachAd) {
  startWith({bannerAd("a")});
  const int32_t request = requestAd();
  const Offer a = offer("a");
  // Stopping the queue lets all three answers be given before the first is handled. The first
  // wins; the other acceptance and the rejection each end in a log line, leaving one cached ad and
  // no report.
  TEAdServerQueue().suspend();
  accept(a.token, a.ad);
  accept(a.token, a.ad);
  TEAdServerRejectAdData(a.token, a.ad, kTEClientErrorCode_NoBannerContent, nullptr, nullptr);
  TEAdServerQueue().resume();

  EXPECT_EQ(outcome(request), "a");
  EXPECT_THAT(drain(), IsEmpty());
  EXPECT_THAT(sent(kTERequestType_ServerError), IsEmpty());
  EXPECT_THAT(log.lines(),
              AllOf(Contains("Ignoring validation for token 1, which does not reference a valid validation request."),
                    Contains(EndsWith("for which no outstanding validation could be found."))));
}

TEST_F(Validation, HoldsUpASlotOnlyIfItsResponseBroughtAds) {
  start();
  std::atomic<int> doneCount = 0;
  // Returns how many times the slot was released since the previous call, as the exchange sets the
  // count back to 0.
  const auto apply = [&](const TEDictionary& written) {
    TEDispatchSyncFunction(TEAdServerQueue(), [&] {
      TEAdCacheController::handleSlotBatchResponse(kClient, nullptr, resolveResponse(kBatch, written, server.url()),
                                                   [&] { ++doneCount; });
    });
    clock.settle();
    return doneCount.exchange(0);
  };
  // A response without a specification or with an error releases the slot at once and caches
  // nothing. One that brought an ad keeps it until the ad is answered, so the count is still 0
  // there.
  EXPECT_EQ(apply(dictionary({{"ad", array({bannerAd("unspecified")})}})), 1);
  EXPECT_EQ(apply(parseObject(R"({"specification": {}, "error": "NO_QUALIFIED"})")), 1);
  EXPECT_EQ(apply(dictionary({{"specification", dictionary()}, {"ad", array({bannerAd("a")})}})), 0);

  accept("a");
  EXPECT_THAT(drain(), ElementsAre("a"));
  EXPECT_EQ(doneCount, 1);
}

TEST_F(Validation, CachesTheHostsChangesButSharesNothingWithIt) {
  startWith({bannerAd("a", R"({"priority": 1})"), bannerAd("b")});
  const int32_t request = requestAd();
  const Offer a = offer("a");
  a.ad.set(PLSTR("localImage"), "a.png");
  // The host may add fields but cannot redirect the reports: both impressions below are still
  // expected at the test's own server.
  a.ad.set(PLSTR("serverURL"), "http://127.0.0.1:1/elsewhere");
  const std::string asAccepted = text(a.ad);
  // Fetches the offer again, yet sends the changes made through the copy above, because copies of
  // an offer share one dictionary.
  accept("a");
  const Offer b = offer("b");
  accept(b.token, b.ad);
  // Comes after the acceptance and must not reach the cache, where a count of 0 would keep the ad
  // from being delivered below.
  b.ad.set(keys::impressionCount, 0);

  const TEDictionary delivered = answers(request).at(0).ad;
  EXPECT_THAT(delivered, HasEntry("localImage", "a.png"));
  TEAdServerAdShouldImpress(TEAdData_AdIdentifier(delivered));
  TEAdServerAdShouldImpress(deliveredAd());

  // Though each came back as a copy of its own, the two still count their events as one batch.
  EXPECT_THAT(sent(kTERequestType_LogImpression),
              UnorderedElementsAre(HasPart(keys::metaData, HasEntry("messageSequence", 0)),
                                   HasPart(keys::metaData, HasEntry("messageSequence", 1))));
  // Delivering and counting the ad must not write into the dictionary that the host still holds.
  EXPECT_EQ(text(a.ad), asAccepted);
}

}  // namespace
}  // namespace test
