/*
 * Reports labelled events through the library's C functions and checks which requests reach a test
 * server, in what order and at what time on a clock that the tests move by hand. A test tells the
 * server what to hold or how to answer, then reports events; arrived() lets the work settle before
 * it reads the labels. Because the clock is moved by hand, backoffs and timeouts can be checked to
 * the second. The fixtures further down add batching, events that need a user, and manifest
 * requests, which share the places in flight with events.
 */
#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPreferences.h"
#include "tests/end_to_end/EventFixture.h"

namespace test {
namespace {

using namespace testing;

using EventQueue = EventFixture;

// An ad request is turned away for its type, a rewards event because an empty dictionary makes no
// valid request. "sound" comes last to show that the queue carries on after both.
TEST_F(EventQueue, RefusesAdRequestsAndInvalidEvents) {
  start();
  TEAdServerEnqueueEventRequest(nullptr, kClient, kTERequestType_AdBatch, dictionary(), nullptr);
  TEAdServerEnqueueEventRequest(nullptr, kClient, kUrgent, dictionary(), nullptr);
  report("sound");

  EXPECT_THAT(arrived(), ElementsAre("sound"));
  EXPECT_EQ(server.count(kTERequestType_AdBatch) + server.count(kUrgent), 0);
  EXPECT_THAT(log.assertions(),
              ElementsAre(HasSubstr("Ad requests must be made via"), HasSubstr("Unable to construct server request")));
}

// The ten held requests fill the places in flight, and "a" to "d" wait in the order of their
// reports. Being urgent brings none of them forward, and the limit also covers "c", which has
// another server URL.
TEST_F(EventQueue, KeepsTenInFlightAndSendsTheOthersOldestFirst) {
  start();
  server.hold(kOrdinary);
  server.hold(kUrgent);
  reportMany(10);
  const std::vector<std::string> waiting{"a", "b", "c", "d"};
  report("a", kUrgent);
  report("b");
  report("c", kOrdinary, url(server.url() + "/other"));
  report("d", kUrgent);
  EXPECT_THAT(arrived(), SizeIs(10));

  server.forgetRequests();
  // A release frees one place for one waiting event, so after the second release the labels are
  // "a" and "b". The first ten are not among them because the server has forgotten them.
  for (size_t released = 1; released <= waiting.size(); ++released) {
    server.releaseOldest(kOrdinary);
    EXPECT_THAT(arrived(), ElementsAreArray(waiting.data(), released));
  }
  EXPECT_EQ(server.mostInFlight(), 10);
}

TEST_F(EventQueue, DeliversABacklogOnce) {
  start();
  reportMany(300);
  clock.advance(1h);
  const std::vector<std::string> labels = arrived();
  EXPECT_THAT(labels, SizeIs(300));
  // A set drops duplicates, so the same size here means that no event came twice.
  EXPECT_THAT(std::set(labels.begin(), labels.end()), SizeIs(300));
  EXPECT_LE(server.mostInFlight(), 10);
}

// The first wait is 30 s and the second 60 s, which puts the three attempts at 0, 30 and 90 s. The
// rest of the hour brings no fourth.
TEST_F(EventQueue, RetriesAfterEachBackoffAndDropsAnEventAfterItsThirdFailure) {
  server.answer(kTERequestType_LogSysEvent, status(500));
  start();
  TEAdServerReportSystemEventForAd(deliveredAd(), kTEAdSystemEventType_AppPause);
  const PLAbsoluteTime first = clock.now();
  clock.advance(1h);
  EXPECT_THAT(
      server.requests(kTERequestType_LogSysEvent),
      ElementsAre(Field(&Request::time, first), Field(&Request::time, first + 30), Field(&Request::time, first + 90)));

  // The loss is counted too: the metrics sent hold a single event.discard for the client.
  TEAdServerFlushEvents();
  EXPECT_THAT(sent(kTERequestType_LogAggregateMetrics).at(0).array(keys::scalarMetrics).all<TEDictionary>(),
              ElementsAre(IsValue(dictionary({{"metric", "event.discard"}, {"bundleID", kClient}, {"count", 1}}))));
}

TEST_F(EventQueue, TellsTheHostHowLongEachRefusalWas) {
  struct Refusals {
    std::mutex mutex;
    std::vector<int32_t> bytes;
  } refusals;
  Answer refusal = rawBody(std::string(1000, 'x'));
  refusal.status = 500;
  server.answer(kTERequestType_LogSysEvent, refusal);
  start();
  TEAdServerSetRequestCompleteCallback(
      [](void* context, int32_t, PLURLRef, PLErrorRef error, double, double, int32_t responseBytes) {
        auto& heard = *static_cast<Refusals*>(context);
        const std::lock_guard lock(heard.mutex);
        if (error) heard.bytes.push_back(responseBytes);
      },
      &refusals);
  TEAdServerReportSystemEventForAd(deliveredAd(), kTEAdSystemEventType_AppPause);
  clock.advance(1h);
  // Unhooked before the vector is read without the lock, and before `refusals`, whose address is
  // the callback's context, goes out of scope.
  TEAdServerSetRequestCompleteCallback(nullptr, nullptr);

  EXPECT_THAT(server.requests(kTERequestType_LogSysEvent), SizeIs(3));
  EXPECT_THAT(refusals.bytes, ElementsAre(1000, 1000, 1000));
}

TEST_F(EventQueue, PutsAFailedEventBehindTheOthers) {
  start();
  // With no gain the retry needs no passing of time, so only the place in the queue decides when
  // "failing" goes out again.
  TEAdServerSetBackoffGain(0);
  server.hold(kOrdinary);
  server.hold(kUrgent);
  server.answerOnce(kUrgent, damagedBody());
  report("failing", kUrgent);
  reportMany(10);
  clock.settle();
  server.forgetRequests();

  // "failing" and "0" to "8" hold the ten places. The damaged body makes "failing" lose its place
  // to "9", and it has to wait for the next free one.
  server.release(kUrgent);
  EXPECT_THAT(arrived(), ElementsAre("9"));
  server.releaseOldest(kOrdinary);
  EXPECT_THAT(arrived(), ElementsAre("9", "failing"));
}

TEST_F(EventQueue, GivesUpOnAnExchangeAfterAMinute) {
  start();
  server.hold(kOrdinary);
  report("a");
  // The exchange is given up at 60 s and the backoff takes another 30 s, so the second attempt is
  // due at 90 s and not yet at 89 s.
  clock.advance(89s);
  EXPECT_THAT(arrived(), SizeIs(1));
  clock.advance(1s);
  EXPECT_THAT(arrived(), SizeIs(2));
}

// "a" fails at 0 s and is due again at 30 s; "b" fails at 20 s and is due at 50 s. The backoff of
// one server neither delays the first attempt at the other nor shortens its wait.
TEST_F(EventQueue, WaitsForEachServerOnItsOwn) {
  AdServer other(serverOptions());
  start();
  server.answerOnce(kOrdinary, status(500));
  report("a");
  clock.advance(20s);
  other.answerOnce(kOrdinary, status(500));
  report("b", kOrdinary, url(other.url()));
  EXPECT_THAT(arrived(other), ElementsAre("b"));

  clock.advance(10s);
  EXPECT_THAT(arrived(), ElementsAre("a", "a"));
  EXPECT_THAT(arrived(other), ElementsAre("b"));
  clock.advance(20s);
  EXPECT_THAT(arrived(other), ElementsAre("b", "b"));
}

TEST_F(EventQueue, KeepsAnEventForTheServerThatWasTheDefaultWhenItWasReported) {
  AdServer other(serverOptions());
  start();
  server.answerOnce(kOrdinary, status(500));
  report("a");
  clock.settle();
  // "a" is still waiting for its retry here. A null server URL stands for the default at the time
  // of the report, so the change affects "b" alone.
  TEAdServerSetDefaultAdServerURL(url(other.url()));
  report("b");
  clock.advance(30s);
  EXPECT_THAT(arrived(), ElementsAre("a", "a"));
  EXPECT_THAT(arrived(other), ElementsAre("b"));
}

TEST_F(EventQueue, LeavesAServerInBackoffAloneUntilThatIsReset) {
  start();
  server.answerOnce(kOrdinary, status(500));
  report("a");
  clock.settle();
  // Neither an urgent event nor a flush gets through to a server in backoff.
  report("b", kUrgent);
  TEAdServerFlushEvents();
  EXPECT_THAT(arrived(), ElementsAre("a"));

  TEAdServerResetAllBackoff();
  EXPECT_THAT(arrived(), UnorderedElementsAre("a", "a", "b"));
}

class BatchedEvents : public EventFixture {
 protected:
  void SetUp() override {
    start();
    TEAdServerEnableBatchedEvents();
    // Lets the traffic of starting up pass, since events reported soon after other traffic go
    // along with it and would not stay pending.
    clock.advance(10s);
  }
};

TEST_F(BatchedEvents, WaitForAFlush) {
  reportMany(25);
  clock.advance(1h);
  EXPECT_THAT(arrived(), IsEmpty());

  // One flush empties the whole queue, although 25 events are more than fit in flight at once, and
  // it logs one start and one completion for all of them.
  TEAdServerFlushEvents();
  EXPECT_THAT(arrived(), SizeIs(25));
  EXPECT_THAT(log.lines("TevraPowerLogging"),
              AllOf(Contains(AllOf(StartsWith("EventFlush"), HasSubstr("Start"))).Times(1),
                    Contains(AllOf(StartsWith("EventFlush"), HasSubstr("Complete"))).Times(1)));
}

TEST_F(BatchedEvents, GoAlongWithOtherTraffic) {
  report("before an urgent event");
  report("urgent", kUrgent);
  EXPECT_THAT(arrived(), ElementsAre("urgent", "before an urgent event"));

  clock.advance(1900ms);
  report("soon after");
  EXPECT_THAT(arrived(), SizeIs(3));

  // An event 1.9 s after the urgent one still went along. This one comes 2 s after that and stays
  // behind until the ad request brings new traffic.
  clock.advance(2s);
  report("too late");
  EXPECT_THAT(arrived(), SizeIs(3));

  obtainAd();
  EXPECT_THAT(arrived(), SizeIs(4));
}

TEST_F(BatchedEvents, AreTurnedOffByAPreference) {
  TESetPreference(PLSTR("TEAdServerSetShouldSendEventsImmediately"), true);
  // SetUp has enabled batching already; with the preference set, "a" goes out without a flush even
  // after a further call.
  TEAdServerEnableBatchedEvents();
  report("a");
  EXPECT_THAT(arrived(), ElementsAre("a"));
}

class RadioEvents : public EventFixture {
 protected:
  static constexpr TEProtocolRequestType kListening = kTERequestType_LogListeningEvents;
  static constexpr TEProtocolRequestType kTile = kTERequestType_LogTileImpressionEvent;
};

TEST_F(RadioEvents, WaitForTheFirstUserWithoutHoldingAnythingUp) {
  // Set up step by step, so that the user can come later than the events.
  initialize();
  setCacheDirectory();
  TEAdServer_RegisterClient(kClient, false);
  report("", kListening);
  report("", kTile);
  server.answerOnce(kOrdinary, status(500));
  report("a");
  clock.advance(30s);
  EXPECT_THAT(arrived(), ElementsAre("a", "a"));
  EXPECT_EQ(server.count(kListening) + server.count(kTile), 0);

  setUser();
  clock.settle();
  const auto isFromTheUser = HasEntry("TevraID", bytes(text(TEAdopt(TECopyTevraIDForTarn(kUser, false)))));
  EXPECT_THAT(sent(kListening), ElementsAre(isFromTheUser));
  EXPECT_THAT(sent(kTile), ElementsAre(isFromTheUser));
}

TEST_F(RadioEvents, LetTheServerSetThePaceOfTheNextOnes) {
  start();
  server.answerOnce(kListening, response(R"({"maxSecondsBetweenReports": 120})"));
  server.answerOnce(kListening, response("{}"));
  // The second response names no interval, and the setting goes to 270 instead of staying at 120.
  for (const double expected : {120, 270}) {
    report("", kListening);
    clock.settle();
    EXPECT_EQ(TEConfiguration().maxSecondsBetweenReports.get(), expected);
  }
}

class Manifest : public EventFixture {
 protected:
  struct Result {
    TEURL serverURL;
    TEDictionary response;
  };

  void requestManifest(PLURLRef serverURL = nullptr) {
    const auto callback = [](void* result, PLURLRef asked, PLDictionaryRef response) {
      static_cast<TELockedValue<std::optional<Result>>*>(result)->set(Result{asked, response});
    };
    TEAdServerRequestManifest(serverURL, PLSTR("Model"), callback, &result_);
  }

  // Throws, and so fails the test, if no callback has come since the last call, because the
  // exchange leaves the optional empty.
  Result result() {
    clock.settle();
    return result_.exchange({}).value();
  }

 private:
  TELockedValue<std::optional<Result>> result_;
};

TEST_F(Manifest, ComesFromTheDefaultServerEvenBeforeStartUp) {
  server.answer(kTERequestType_ServerManifest, response(R"({"ads": [{"name": "Tea"}]})"));
  requestManifest();
  const auto [serverURL, manifest] = result();
  EXPECT_THAT(serverURL, IsValue(url(server.url())));
  EXPECT_THAT(manifest.array(keys::ads).all<TEDictionary>(), ElementsAre(HasEntry("name", "Tea")));
  EXPECT_THAT(sent(kTERequestType_ServerManifest), ElementsAre(HasEntry("deviceModel", "Model")));
}

TEST_F(Manifest, IsNullAfterAFailureAndNotAskedForAgain) {
  start();
  server.answer(kTERequestType_ServerManifest, status(404));
  const TEURL other = url(server.url() + "/other");
  requestManifest(other);
  EXPECT_THAT(result(), FieldsAre(IsValue(other), IsFalse()));
  // Unlike an event, a failed manifest request gets no second attempt, even after an hour.
  clock.advance(1h);
  EXPECT_THAT(server.requests(kTERequestType_ServerManifest),
              ElementsAre(Field(&Request::target, "/other/1.9/ads/manifest")));
}

TEST_F(Manifest, TakesAPlaceInFlightAndHandsItOn) {
  AdServer other(serverOptions());
  start();
  other.hold(kTERequestType_ServerManifest);
  other.answer(kTERequestType_ServerManifest, status(500));
  server.hold(kOrdinary);
  requestManifest(url(other.url()));
  reportMany(10);
  // The manifest request holds one of the ten places although it went to another server, which
  // leaves nine for the events. Its failure frees the place for the tenth.
  EXPECT_THAT(arrived(), SizeIs(9));

  other.release(kTERequestType_ServerManifest);
  EXPECT_THAT(arrived(), SizeIs(10));
}

}  // namespace
}  // namespace test
