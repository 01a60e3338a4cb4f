/*
 * Checks when the heartbeat token is requested, how long it is handed out and which error takes
 * its place. Turning the radio on makes the library get a velm token from the store and trade it
 * at the ad server for a heartbeat token. The tests move the clock and compare the request times,
 * in seconds from the beginning, with the expected ones.
 */
#include <cmath>

#include "identity/TETevraIDManager.h"
#include "tests/end_to_end/TokenFixture.h"

namespace test {
namespace {

using namespace testing;

class Heartbeat : public TokenFixture {
 protected:
  /// The first failure comes after all other traffic, whose success would end the server's backoff.
  void startFailing(const Answer& answer) {
    server.answer(kTERequestType_HeartbeatToken, answer);
    server.hold(kTERequestType_HeartbeatToken);
    startWithRadio();
    server.release(kTERequestType_HeartbeatToken);
  }
};

auto IsToken(const char* token, PLAbsoluteTime expiration) {
  return FieldsAre(IsValue(bytes(token)), expiration, IsValue(nullptr));
}

auto IsMissing(const char* domain, PLIndex code) {
  return FieldsAre(IsValue(nullptr), 0, IsError(domain, code));
}

TEST_F(Heartbeat, IsTradedForTheVelmTokenAndTheTimeListened) {
  Notifications changes(PLSTR("kTEAdServerHeartbeatTokenChangedNotification"));
  start();
  EXPECT_THAT(copyHeartbeat(), IsMissing("TEErrorDomain", kTEErrorHeartbeatNotRetrieved));
  TETevraIDManager_AddListeningTime(20);
  TETevraIDManager_AddListeningTime(22);

  turnRadioOn();
  EXPECT_THAT(copyHeartbeat(), IsToken("heartbeat-token-1", beginning + 1200));
  EXPECT_THAT(sent(kTERequestType_HeartbeatToken),
              ElementsAre(AllOf(Names(radioTevraID()), HasEntry("velmToken", bytes("velm-token-1")),
                                HasEntry("listeningTimeSinceLastHeartbeat", 42.0))));
  EXPECT_THAT(changes.take(), SizeIs(1));

  // The 42 s went out with the first request and are not reported twice.
  clock.advance(20min);
  EXPECT_THAT(sent(kTERequestType_HeartbeatToken).at(1), HasEntry("listeningTimeSinceLastHeartbeat", 0.0));
}

TEST_F(Heartbeat, IsRefreshedAMinuteBeforeItExpiresAndForEachNewVelmToken) {
  startWithRadio();
  store.hold(kGetVelm);
  clock.advance(1150s);
  // The first token ends at 1200 s, so its renewal is due at 1140 s. With the velm request held,
  // that renewal still uses the old velm token.
  EXPECT_THAT(heartbeatTimes(), ElementsAre(0, 1140));
  // It ends with its velm token, whose successor the traffic has brought forward.
  EXPECT_THAT(copyHeartbeat(), IsToken("heartbeat-token-2", beginning + 1800));

  store.release(kGetVelm);
  EXPECT_THAT(copyHeartbeat(), IsToken("heartbeat-token-3", beginning + 1150 + 1200));
}

TEST_F(Heartbeat, IsRefreshedAlongWithOtherTrafficOnceItIsThreeMinutesOld) {
  startWithRadio();
  // At 170 s the token is too young to be renewed along with other traffic; at 190 s it is past
  // 180 s.
  for (const auto wait : {170s, 20s}) {
    clock.advance(wait);
    TEAdPolicyEngineOptimalTransmissionWindowDidOpen();
  }
  EXPECT_THAT(heartbeatTimes(), ElementsAre(0, 190));
}

TEST_F(Heartbeat, IsNeverHandedOutAfterItHasExpired) {
  startWithRadio();
  // With the radio off the token is not renewed, so it can reach its end: it is still valid at
  // 1200 s exactly and expired one second later.
  turnRadioOff();
  clock.advance(1200s);
  EXPECT_THAT(copyHeartbeat(), IsToken("heartbeat-token-1", clock.now()));
  clock.advance(1s);
  EXPECT_THAT(copyHeartbeat(), IsMissing("TEErrorDomain", kTEErrorHeartbeatExpired));
  EXPECT_THAT(copyHeartbeat(), IsMissing("TEErrorDomain", kTEErrorHeartbeatExpired));
}

TEST_F(Heartbeat, IsNotAskedForWithAnExpiredVelmToken) {
  startWithRadio();
  turnRadioOff();
  // Long enough for the velm token, which lasts 1800 s, to expire too. As the store then fails to
  // give a new one, there is nothing to trade.
  clock.advance(1h);
  store.answer(kGetVelm, StoreAnswer::failure());
  turnRadioOn();
  clock.advance(10min);
  copyHeartbeat();
  EXPECT_THAT(heartbeatTimes(), ElementsAre(0));
}

TEST_F(Heartbeat, BacksOffAfterThreeFailuresAndGivesTheHostTheError) {
  startFailing(status(500));
  clock.advance(100s);
  EXPECT_THAT(copyHeartbeat(), IsMissing("tevrakit.httprequester", 1));

  issueHeartbeats();
  clock.advance(150s);
  // Three attempts come at once, then the waits double: 30, 60 and 120 s. The last attempt
  // succeeds and the new lifetime counts from it.
  EXPECT_THAT(heartbeatTimes(), ElementsAre(0, 0, 0, 30, 90, 210));
  EXPECT_THAT(copyHeartbeat(), IsToken("heartbeat-token-1", beginning + 210 + 1200));
}

TEST_F(Heartbeat, AResponseWithoutATokenIsAFailure) {
  startFailing(response("{}"));
  clock.advance(70s);
  // Here the waits stay at 30 s instead of doubling.
  EXPECT_THAT(heartbeatTimes(), ElementsAre(0, 0, 0, 30, 60));
  EXPECT_THAT(copyHeartbeat(), IsMissing("TEErrorDomain", kTEErrorHeartbeatNotRetrieved));
}

class HeartbeatWithAShortLifetime : public Heartbeat, public WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(Seconds, HeartbeatWithAShortLifetime, Values(60, -1));

// A minute before the end would be at once for a lifetime of 60 s and already past for -1. The
// half minute between requests keeps them from following each other without pause.
TEST_P(HeartbeatWithAShortLifetime, IsAskedForEveryHalfMinute) {
  store.setSubscription(dictionary({{"hb-ttl", GetParam()}}));
  startWithRadio();
  copyHeartbeat();
  clock.advance(100s);
  EXPECT_THAT(heartbeatTimes(), ElementsAre(0, 30, 60, 90));
}

// The infinite and the undefined lifetime both give way to the usual ones: the token lasts 1200 s,
// and one velm request is enough.
TEST_F(Heartbeat, LifetimesThatAreNotFiniteAreIgnored) {
  store.setSubscription(dictionary({{"hb-ttl", HUGE_VAL}, {"v-ttl", std::nan("")}}));
  startWithRadio();
  clock.advance(100s);
  EXPECT_THAT(copyHeartbeat(), IsToken("heartbeat-token-1", beginning + 1200));
  EXPECT_THAT(asked(kGetVelm), SizeIs(1));
}

}  // namespace
}  // namespace test
