// Which presence events a radio client's user causes, and when their batches reach the server.
#include "tests/support/RadioFixture.h"

namespace test {
namespace {

using namespace testing;

/// Long enough for every save that has been triggered.
constexpr auto kSaveInterval = 6s;

// Drives one radio client and reads back the batches that the server received. An event joins the
// batch of its station, and a batch leaves when its first event has waited long enough or when a
// transmission window opens on a batch that is at least a minute old.
class ListeningPresence : public RadioFixture {
 protected:
  /// Each batch that has arrived, as "PlaybackStarted@0 PlaybackStopped@30": the seconds count from `origin`.
  std::vector<std::string> batches() const {
    std::vector<std::string> lines;
    for (const TEDictionary& report : sent(kTERequestType_LogListeningEvents)) {
      std::string& line = lines.emplace_back();
      for (const TEDictionary& event : report.array(keys::events).all<TEDictionary>()) {
        const auto type = static_cast<TEListeningPresenceEvent_EventType>(event.int32(keys::event).value());
        // Differences of Unix times can be off by a tiny fraction, so they are rounded to whole
        // seconds.
        line += (line.empty() ? "" : " ") + text(TEListeningPresenceEvent_EventTypeGetStringForValue(type)) + "@" +
                std::to_string(std::lround(event.number(keys::timestamp).value() - origin));
      }
    }
    return lines;
  }

  static void enter(int identifier = 1) { TEAdPolicyEngine_DidEnterStation(kRadio, station(identifier)); }
  static void beginPlayback() { TEAdPolicyEngine_DidBeginPlayback(kRadio, station(), nullptr); }

  // Settles on both sides: first so that events just reported are in their batch when the window
  // opens, then so that a batch it releases has arrived before the caller looks.
  void openWindow() {
    clock.settle();
    TEAdPolicyEngineOptimalTransmissionWindowDidOpen();
    clock.settle();
  }

  // Taken when the fixture is built, so offsets count from the beginning of the test.
  double origin = TEUnixTimeNow();
};

// The limit of 100 seconds arrives with the answer to the first batch, so that batch still waits
// for the 270 seconds that apply without it: 30 + 130 + 109 = 269 is too early. A continuation
// follows 60 seconds after the latest event while playback lasts, hence 90 and 150 after the entry
// at 30.
TEST_F(ListeningPresence, IsSentWhenTheFirstEventHasWaitedAsLongAsTheServerAllows) {
  server.answer(kTERequestType_LogListeningEvents, response(R"({"maxSecondsBetweenReports": 100})"));
  startRadio();
  beginPlayback();
  clock.advance(30s);
  enter();
  clock.advance(130s);
  TEAdPolicyEngine_DidStopPlayback(kRadio, nullptr);
  clock.advance(109s);
  EXPECT_THAT(batches(), IsEmpty());
  clock.advance(1s);
  EXPECT_THAT(batches(), ElementsAre("PlaybackStarted@0 StationEntered@30 PlaybackContinued@90 PlaybackContinued@150 "
                                     "PlaybackStopped@160"));

  // Entered at 270, this event opens a new batch, which now obeys the limit of 100 seconds and
  // leaves at 370.
  enter();
  clock.advance(99s);
  EXPECT_THAT(batches(), SizeIs(1));
  clock.advance(1s);
  EXPECT_THAT(batches(), ElementsAre(_, "StationEntered@270"));
}

TEST_F(ListeningPresence, IsSentForEachStationWhenTheWindowOpensOnABatchOfAMinute) {
  startRadio();
  enter(1);
  clock.advance(30s);
  enter(2);
  clock.advance(27s);
  // The older batch is 57 seconds old here, 3 short of the minute that a window requires.
  openWindow();
  EXPECT_THAT(batches(), IsEmpty());

  clock.advance(3s);
  // Station 1 has reached 60 seconds and is sent. The batch of station 2 is 30 seconds old and
  // stays until its own wait is over.
  openWindow();
  EXPECT_THAT(batches(), ElementsAre("StationEntered@0"));
  clock.advance(10min);
  EXPECT_THAT(batches(), ElementsAre(_, "StationEntered@30"));
  EXPECT_THAT(sent(kTERequestType_LogListeningEvents),
              ElementsAre(HasEntry(keys::stationBlob, station(1)), HasEntry(keys::stationBlob, station(2))));
}

TEST_F(ListeningPresence, IsRoutedByTheRadiosIdentifier) {
  startRadio();
  enter();
  // The wait after which a batch is sent without a window.
  clock.advance(270s);

  const TEData tevraID = bytes(text(TEAdopt(TECopyTevraIDForTarn(kUser, false))));
  const Request request = server.requests(kTERequestType_LogListeningEvents).at(0);
  EXPECT_THAT(request.message, AllOf(HasEntry(keys::TevraID, tevraID), HasEntry(keys::deviceModel, kDeviceModel),
                                     HasEntry(keys::latitude, 0), HasEntry(keys::longitude, 0)));
  // The routing hash is the first 8 characters of the Base64 form of the same identifier that the
  // message carries.
  EXPECT_EQ(request.header("x-vossel-tevra-routing-hash"), text(TEBase64Encode(tevraID)).substr(0, 8));
}

// One step is taken each second. The repeated start at 1, the ad's start at 2 and the song's stop
// at 3 cause no event, because something is playing throughout. From the pause at 4 on, each step
// starts or ends the only playback left.
TEST_F(ListeningPresence, LastsFromASongIntoAnAdAndEndsWhenNeitherPlays) {
  startRadio();
  const TEString ad = obtainSlot().notEngagedAd();
  const std::function<void()> steps[] = {
      beginPlayback,
      beginPlayback,
      [&] { TEAdPolicyEngine_AdStarted(kRadio, ad); },
      [&] { TEAdPolicyEngine_DidStopPlayback(kRadio, nullptr); },
      [&] { TEAdPolicyEngine_AdPaused(kRadio, ad); },
      [&] { TEAdPolicyEngine_AdResumed(kRadio, ad); },
      [&] { TEAdPolicyEngine_AdFinished(kRadio, ad, nullptr); },
      [&] { TEAdPolicyEngine_AdStarted(kRadio, ad); },
      [&] { TEAdPolicyEngine_AdFailed(kRadio, ad, nullptr); },
  };
  for (const auto& step : steps) {
    step();
    clock.advance(1s);
  }
  // More than the 270 seconds that the first event may wait, so the whole batch has arrived.
  clock.advance(5min);
  EXPECT_THAT(batches(), ElementsAre("PlaybackStarted@0 PlaybackStopped@4 PlaybackStarted@5 PlaybackStopped@6 "
                                     "PlaybackStarted@7 PlaybackStopped@8"));
}

TEST_F(ListeningPresence, DisablingSendsTheOldBatchesAndDropsEverythingElse) {
  startRadio();
  enter(2);
  clock.advance(50s);
  beginPlayback();
  clock.advance(10s);
  // The batch of station 2 is 60 seconds old and is sent. That of the playback is 10 seconds old
  // and is dropped.
  TEAdPolicyEngineDisableClient(kRadio);
  EXPECT_THAT(batches(), ElementsAre("StationEntered@0"));

  // Reported to a disabled client, so it is lost, and configuring the client again does not bring
  // it back.
  enter(3);
  clock.advance(10min);
  TEAdPolicyEngineConfigureClient(kRadio, nullptr, nullptr);
  clock.advance(10min);
  EXPECT_THAT(batches(), SizeIs(1));
}

TEST_F(ListeningPresence, IsReportedOnlyWhileTheLastSlotResponseAsksForIt) {
  startRadio();
  // Earlier batches are forgotten first, so the answer concerns only what is heard from here on.
  // Five minutes exceed the wait of 270 seconds.
  const auto isReported = [&] {
    server.forgetRequests();
    listen(1s);
    clock.advance(5min);
    return !batches().empty();
  };

  answerSlotsWith(R"({"shouldSendListeningPresenceEvents": null})");
  obtainSlot();
  EXPECT_FALSE(isReported());

  server.answer(kTERequestType_AdSlot, Answer());
  obtainSlot();
  EXPECT_TRUE(isReported());

  // A failed request brings no new instruction, so the permission from the previous response stays
  // in force.
  server.answer(kTERequestType_AdSlot, status(500));
  obtainSlot();
  EXPECT_TRUE(isReported());
}

TEST_F(ListeningPresence, IsNotReportedOnAVelmDevice) {
  subscribeToVelm();
  startRadio();
  enter();
  listen(10min);
  EXPECT_THAT(batches(), IsEmpty());
}

TEST_F(ListeningPresence, IsNotReportedWithoutAStation) {
  startRadio();
  TEAdPolicyEngine_DidEnterStation(kRadio, nullptr);
  // Neither the entry nor the playback names a station, so there is none to which a batch could
  // belong.
  listen(10min, nullptr);
  EXPECT_THAT(batches(), IsEmpty());
}

TEST_F(ListeningPresence, ASecondFlushThatWasAlreadyQueuedNeitherRepeatsABatchNorEndsItsSuccessor) {
  startRadio();
  enter();
  clock.advance(60s);

  // Holds back the client's work, so that a flush, a new entry and a second flush all wait in this
  // order. On resuming, the first flush sends the old batch, and the second finds a batch that has
  // just begun and must leave it alone.
  clientQueue().suspend();
  openWindow();
  enter();
  clock.advance(3s);
  openWindow();
  clientQueue().resume();

  clock.advance(10min);
  // The second entry bears the time at which the queue ran it, 60 + 3 seconds, and not that of the
  // call.
  EXPECT_THAT(batches(), ElementsAre("StationEntered@0", "StationEntered@63"));
}

TEST_F(ListeningPresence, OutlivesAKillAndIsSentOnce) {
  // The origin is handed back, so that the next launch measures its offsets from the beginning of
  // the first.
  origin = launch({.isKilled = true}, [&] {
    startRadio();
    beginPlayback();
    clock.advance(60s + kSaveInterval);
    return origin;
  });
  launch({.after = 1h, .isKilled = true}, [&] {
    startRadio();
    // 270 seconds for the restored batch to be sent, and a save interval to store that it has gone
    // before the second kill. No continuation appears for the hour between the launches.
    clock.advance(270s + kSaveInterval);
    EXPECT_THAT(batches(), ElementsAre("PlaybackStarted@0 PlaybackContinued@60"));
  });
  launch({.after = 1h}, [&] {
    startRadio();
    clock.advance(10min);
    EXPECT_THAT(batches(), IsEmpty());
  });
}

TEST_F(ListeningPresence, KeepsWhatIsSoundInADamagedRecord) {
  const auto batch = [](const TEBoxed& stationData, const TEBoxed& events) {
    return dictionary({{"kTEListeningPresenceEventBatch_StationDataKey", stationData},
                       {"kTEListeningPresenceEventBatch_EventsKey", events}});
  };
  const TEDictionary event = dictionary({{keys::timestamp, origin}, {keys::event, kTEEventType_PlaybackStopped}});
  // The first four entries are unusable as a whole: no batch at all, no station, a station that is
  // not data, and events that are not an array. In the last one two events are bad, and the third
  // must survive them.
  const TEArray stored = array({
      "no batch",
      batch(nullptr, array({event})),
      batch("no data", array({event})),
      batch(station(1), "no events"),
      batch(station(2), array({"no event", dictionary({{keys::timestamp, "noon"}}), event})),
  });
  // Stored before the radio starts, so that the client loads it as its own record.
  storeRadioRecord(dictionary({{"kTEPolicyEngineRecordListeningPresenceEventsKey", stored}}));
  startRadio();
  clock.advance(10min);
  EXPECT_THAT(batches(), ElementsAre("PlaybackStopped@0"));
  EXPECT_THAT(log.assertions(), IsEmpty());
}

}  // namespace
}  // namespace test
