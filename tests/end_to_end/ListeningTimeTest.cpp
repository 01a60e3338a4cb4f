// The listening times, as the server learns of them from slot requests.
#include "platform/varro/Clock.h"
#include "tests/support/RadioFixture.h"

namespace test {
namespace {

using namespace testing;

// Plays music and ad breaks on a radio client and reads the resulting counters from the slot
// request that follows. A test listens, plays breaks and then calls nextRequest, whose message is
// compared with the seconds given here. That call is a slot request itself, so it restarts the
// count since the last slot request. Values left out are expected to be 0. Some tests spread the
// same steps over two launches or begin with a prepared record.
struct Seconds {
  double audio = 0;
  double video = 0;
  double slotRequest = 0;
  double stationEntry = 0;
  // Empty means that the request must carry no value, as for a station that has had no gateway ad;
  // this differs from 0.
  std::optional<double> entryOfThisStation = std::nullopt;
};

auto HasListenedSince(const Seconds& seconds) {
  // An ad of either kind ends this count, so it equals the smaller of the two: with 27 seconds
  // since audio and 7 since video it is 7.
  return AllOf(HasEntry(keys::listeningTimeSinceLastAd, std::min(seconds.audio, seconds.video)),
               HasEntry(keys::listeningTimeSinceLastAudioAd, seconds.audio),
               HasEntry(keys::listeningTimeSinceLastVideoAd, seconds.video),
               HasEntry(keys::listeningTimeSinceLastSlotRequest, seconds.slotRequest),
               HasEntry(keys::listeningTimeSinceLastStationEntryAd, seconds.stationEntry),
               HasEntry(keys::listeningTimeSinceLastStationEntryAdForCurrentStation, seconds.entryOfThisStation));
}

// The time of either ad is passed separately because it does not follow from one kind alone: after
// just an audio ad it is expected to be empty, and after both kinds it is the later one.
auto HasLastAdsAt(std::optional<double> audio, std::optional<double> video, std::optional<double> either) {
  return AllOf(HasEntry(keys::lastAudioAdTimestamp, audio), HasEntry(keys::lastVideoAdTimestamp, video),
               HasEntry(keys::lastAdTimestamp, either));
}

class ListeningTimes : public RadioFixture {
 protected:
  // Without ads the probing requests get none, so asking for the counters does not bring an ad
  // into play.
  ListeningTimes() { server.setAds({}); }

  TEDictionary nextRequest(int64_t stationIdentifier = 1) {
    obtainSlot({.identifier = "probe", .stationData = station(stationIdentifier)});
    return sent(kTERequestType_AdSlot).back();
  }

  /// Plays a break that holds this ad alone, and returns the Unix time at which it ended.
  double playBreak(const TEDictionary& ad, const SlotRequest& request = {}) {
    server.setAds({ad});
    const SlotAnswer slot = obtainSlot(request);
    // The slot has its ad by now. Emptying the server keeps the ad out of later requests.
    server.setAds({});
    playAd(slot.notEngagedAd());
    finishSlot(slot);
    return TEUnixTimeNow();
  }

  void playGatewayBreak(int64_t stationIdentifier) {
    playBreak(audioAd("gateway"), {.stationData = station(stationIdentifier), .isGateway = true});
  }
};

// The first request reports 30 + 10 seconds; the silent minute is left out, and the interval still
// open is included. Five seconds later the audio ad leaves 45 for video. After 20 more, the video
// ad and another 7, audio stands at 27 and the station entry at 45 + 27 = 72.
TEST_F(ListeningTimes, CountWhileMusicPlaysAndStartAgainWithAnAdOfTheirKind) {
  startRadio();
  listen(30s);
  clock.advance(1min);
  TEAdPolicyEngine_DidBeginPlayback(kRadio, station(), nullptr);
  clock.advance(10s);
  EXPECT_THAT(nextRequest(), AllOf(HasListenedSince({40, 40, 40, 40}), HasLastAdsAt({}, {}, {})));

  // The ad stops the clock, and nothing starts it again.
  clock.advance(5s);
  const double audioEnd = playBreak(audioAd("a"));
  clock.advance(1min);
  EXPECT_THAT(nextRequest(), AllOf(HasListenedSince({0, 45, 0, 45}), HasLastAdsAt(audioEnd, {}, {})));

  listen(20s);
  const double videoEnd = playBreak(videoAd("v"));
  listen(7s);
  EXPECT_THAT(nextRequest(), AllOf(HasListenedSince({27, 7, 7, 72}), HasLastAdsAt(audioEnd, videoEnd, videoEnd)));
}

// Both breaks restart the count since the last slot request, because they did ask for a slot. All
// other counts stay at 30, and no ad time is recorded.
TEST_F(ListeningTimes, AreLeftAloneByAnAdThatSaysSoAndByOneThatFailsBeforeItStarts) {
  startRadio();
  listen(30s);
  playBreak(audioAd("a", R"({"doesNotResetListeningTime": true})"), {.isGateway = true});
  server.setAds({audioAd("b")});
  TEAdPolicyEngine_AdFailed(kRadio, obtainSlot().notEngagedAd(), nullptr);
  EXPECT_THAT(nextRequest(), AllOf(HasListenedSince({30, 30, 0, 30}), HasLastAdsAt({}, {}, {})));
}

TEST_F(ListeningTimes, AreKeptForEachStationFromItsFirstGatewayAd) {
  startRadio();
  listen(100s, station(1));
  playGatewayBreak(2);
  EXPECT_THAT(sent(kTERequestType_AdSlot).back(), HasEntry(keys::gatewayAdSlot, true));
  listen(20s, station(2));
  listen(5s, station(1));
  // The gateway ad came after 100 seconds, so audio and station entry count 20 + 5 = 25 and video
  // 125. Station 1 has had no gateway ad and so has no count of its own.
  EXPECT_THAT(nextRequest(1), HasListenedSince({25, 125, 25, 25}));
  EXPECT_THAT(nextRequest(2), HasListenedSince({25, 125, 0, 25, 20}));

  // An open interval goes to the station that is current when it ends.
  TEAdPolicyEngine_DidBeginPlayback(kRadio, station(1), nullptr);
  clock.advance(10s);
  listen(1s, station(2));
  // The open 10 seconds began on station 1 but end on station 2, which gets 20 + 10 + 1 = 31.
  EXPECT_THAT(nextRequest(2), HasListenedSince({36, 136, 11, 36, 31}));
}

TEST_F(ListeningTimes, LoseTheOpenIntervalWhenTheClientIsDisabled) {
  startRadio();
  listen(30s);
  TEAdPolicyEngine_DidBeginPlayback(kRadio, station(), nullptr);
  clock.advance(10s);
  // Drops the 10 seconds of the open interval, so the request still reports the 30 that were
  // closed before.
  TEAdPolicyEngineDisableClient(kRadio);
  clock.advance(10s);
  EXPECT_THAT(nextRequest(), HasListenedSince({30, 30, 30, 30}));
}

TEST_F(ListeningTimes, DoNotRunBackwardsWithTheDate) {
  startRadio();
  listen(30s);
  TEAdPolicyEngine_DidBeginPlayback(kRadio, station(), nullptr);
  clock.settle();
  // Moves the date back by an hour and leaves the other clock where it is. An interval measured by
  // the date would come out as -3600 seconds.
  pl::Clock::freezeAt(pl::Clock::now(), clock.now() - 3600);
  EXPECT_THAT(nextRequest(), HasListenedSince({30, 30, 30, 30}));
}

TEST_F(ListeningTimes, ReachTheServerWithTheNextHeartbeat) {
  startRadio();
  listen(30s);
  listen(12s);
  // The closed intervals of 30 and 12 seconds are reported as their sum.
  clock.advance(20min);
  EXPECT_THAT(sent(kTERequestType_HeartbeatToken), Contains(HasEntry(keys::listeningTimeSinceLastHeartbeat, 42)));
}

TEST_F(ListeningTimes, OutliveAKill) {
  const double audioEnd = launch({.isKilled = true}, [&] {
    startRadio();
    listen(100s);
    playGatewayBreak(-7);
    listen(20s, station(-7));
    const double end = playBreak(audioAd("a"));
    listen(3s);
    // Time for the record to be saved before the kill.
    clock.advance(6s);
    return end;
  });
  launch({.after = 1h}, [&] {
    // What the host reports before the record has been loaded comes after it.
    TEAdPolicyEngineSetVisuallyEngaged(kRadio, true);
    startRadio();
    // The gateway ad came after 100 seconds; 20 on station -7, an audio ad and 3 more follow. So
    // audio stands at 3, video at 100 + 20 + 3 = 123 and station entry at 23, of which 20 belong
    // to station -7. The hour between the launches is not counted.
    EXPECT_THAT(nextRequest(-7), AllOf(HasListenedSince({3, 123, 3, 23, 20}), HasLastAdsAt(audioEnd, {}, {})));
    // The state in this line already holds the restored times, which shows that the early report
    // was applied after the record was loaded.
    EXPECT_THAT(log.lines(),
                Contains("test.radio: User is now visually engaged with updated state: , visually engaged, accumulated "
                         "time: since any ad=3.0s, since audio ad=3.0s, since video ad=123.0s, since station entry "
                         "ad=23.0"));
  });
}

TEST_F(ListeningTimes, KeepStationsApartWhoseIdentifiersNeedSixtyFourBits) {
  // Each beside a station that it would be taken for if its identifier were cut to 32 bits.
  constexpr int64_t kBit32 = int64_t{1} << 32;
  // The two identifiers of a pair differ by 2 to the power of 32, so their lower 32 bits are the
  // same. The second pair covers negative identifiers.
  const std::pair<int64_t, int64_t> stations[] = {
      {(int64_t{1} << 40) + 5, (int64_t{1} << 40) + 5 + kBit32},
      {-(int64_t{1} << 40) - 5, -(int64_t{1} << 40) - 5 - kBit32},
  };
  const auto SinceItsEntryAd = [](std::optional<double> seconds) {
    return HasEntry(keys::listeningTimeSinceLastStationEntryAdForCurrentStation, seconds);
  };
  launch({}, [&] {
    startRadio();
    for (const auto& [identifier, neighbour] : stations) {
      playGatewayBreak(identifier);
      listen(10s, station(identifier));
      const std::string reset = "test.radio: Resetting listening time since last station entry ad for station ";
      EXPECT_THAT(log.lines(), Contains(reset + std::to_string(identifier)));
    }
    for (const auto& [identifier, neighbour] : stations) {
      EXPECT_THAT(nextRequest(identifier), SinceItsEntryAd(10));
      EXPECT_THAT(nextRequest(neighbour), SinceItsEntryAd({}));
    }
    // Time for the counts to be saved, since the next launch must read them back.
    clock.advance(6s);
  });
  // Stored, and read again.
  launch({.after = 1h}, [&] {
    startRadio();
    for (const auto& [identifier, neighbour] : stations) {
      EXPECT_THAT(nextRequest(identifier), SinceItsEntryAd(10));
      EXPECT_THAT(nextRequest(neighbour), SinceItsEntryAd({}));
    }
  });
}

TEST_F(ListeningTimes, KeepWhatIsSoundInADamagedRecord) {
  // Damaged entries are dropped one by one. The negative, textual and NaN times fall back to 0,
  // the negative timestamp to none, and station 1 loses its count, while the 8 seconds for video
  // and the 4 for station 2 are kept.
  storeRadioRecord(dictionary({
      {"kTEPolicyEngineRecordTimeSinceLastAudioAd", -5},
      {"kTEPolicyEngineRecordTimeSinceLastVideoAd", 8},
      {"kTEPolicyEngineRecordTimeSinceLastStationEntryAd", "9"},
      {"kTEPolicyEngineRecordListeningTimeSinceLastSlotRequest", NAN},
      {"kTEPolicyEngineRecordLastAudioAdTimestamp", -5},
      {"kTEPolicyEngineRecordListeningTimeSinceLastStationEntryAdByStation", dictionary({{"1", "x"}, {"2", 4}})},
  }));
  startRadio();
  EXPECT_THAT(nextRequest(1), AllOf(HasListenedSince({0, 8, 0, 0}), HasLastAdsAt({}, {}, {})));
  EXPECT_THAT(nextRequest(2), HasListenedSince({0, 8, 0, 0, 4}));
}

// An array in place of the record is rejected as a whole, so all counts begin at 0 and the log
// names the client concerned.
TEST_F(ListeningTimes, StartFromNothingWhenTheRecordIsNoDictionary) {
  storeRadioRecord(array({1}));
  startRadio();
  EXPECT_THAT(nextRequest(), HasListenedSince({}));
  EXPECT_THAT(log.lines(),
              Contains("The stored record for 'test.radio' is not in the correct format and will not be used."));
}

}  // namespace
}  // namespace test
