// The velm subscription: its token and its slots.
#include <cmath>

#include "foundation/TEPreferences.h"
#include "identity/TETevraIDManager.h"
#include "tests/end_to_end/TokenFixture.h"

namespace test {
namespace {

using namespace testing;

TEDictionary contentsOf(const StoreRequest& request) {
  return TEDictionary::from(TEPLPropertyListCreateWithData(bytes(request.body), kPLImmutable));
}

using VelmToken = TokenFixture;

TEST_F(VelmToken, IsFetchedOnlyForASignedInUserWhoseRadioIsOn) {
  start(kNobody);
  turnRadioOn();
  turnRadioOff();
  signIn(kUser);
  copyHeartbeat();
  EXPECT_THAT(asked(kGetVelm), IsEmpty());

  turnRadioOn();
  ASSERT_THAT(asked(kGetVelm), SizeIs(1));
  const StoreRequest request = asked(kGetVelm)[0];
  EXPECT_THAT(request.body, StartsWith("<?xml"));
  EXPECT_THAT(contentsOf(request), IsValue(dictionary({{"guid", kDevice}})));
  EXPECT_THAT(request.headers,
              IsValue(dictionary({{"X-Tarn", kUser}, {"Content-Type", "application/x-vossel-plist"}})));

  turnRadioOff();
  clock.advance(2h);
  EXPECT_THAT(asked(kGetVelm), SizeIs(1));
  EXPECT_THAT(heartbeatTimes(), SizeIs(1));
}

TEST_F(VelmToken, NeedsADeviceIdentifier) {
  start();
  TESetDeviceIdentifier(nullptr);
  turnRadioOn();
  EXPECT_THAT(asked(kGetVelm), IsEmpty());
  EXPECT_THAT(log.assertions(), Contains(StartsWith("Unable to refresh velm data")));
}

TEST_F(VelmToken, IsRefreshedTwoMinutesBeforeItsLifetimeEnds) {
  // A heartbeat that succeeds is traffic, which would bring the refresh forward.
  server.answer(kTERequestType_HeartbeatToken, status(500));
  startWithRadio();
  subscribe(R"({"v-ttl": 400})");
  clock.advance(1700s);
  subscribe(R"({"v-ttl": 5})");
  clock.advance(350s);
  EXPECT_THAT(timesAsked(kGetVelm), ElementsAre(0, 1680, 1960, 2020));
}

TEST_F(VelmToken, IsRefreshedAlongWithOtherTrafficOnceItIsFiveMinutesOld) {
  startWithRadio();
  for (const auto wait : {290s, 10s}) {
    clock.advance(wait);
    TEAdPolicyEngineOptimalTransmissionWindowDidOpen();
  }
  EXPECT_THAT(timesAsked(kGetVelm), ElementsAre(0, 300));
}

TEST_F(VelmToken, AnAnswerWithoutOneIsTriedAgainAfterHalfAMinute) {
  const TEDictionary subscribed = dictionary({{"velm", true}, {"slot", true}});
  const StoreAnswer answers[] = {
      StoreAnswer::propertyList(subscribed),
      StoreAnswer::propertyList(subscribed, dictionary({{"Server", "store"}})),
      StoreAnswer::propertyList(subscribed, dictionary({{kVelmTokenHeader, 7}})),
      StoreAnswer::propertyList(subscribed, dictionary({{kVelmTokenHeader, bytes("data")}})),
      {.headers = dictionary({{kVelmTokenHeader, "token"}}), .error = PLSTR("Failed")},
  };
  store.hold(kGetVelm);
  startWithRadio();
  EXPECT_TRUE(TETevraIDManager_DeviceIsVelmEnabled());
  for (const StoreAnswer& answer : answers) {
    store.answer(kGetVelm, answer);
    store.release(kGetVelm);
    store.hold(kGetVelm);
    clock.advance(30s);
    EXPECT_FALSE(TETevraIDManager_DeviceIsVelmEnabled());
  }
  EXPECT_THAT(timesAsked(kGetVelm), ElementsAre(0, 30, 60, 90, 120, 150));
  EXPECT_THAT(heartbeatTimes(), IsEmpty());
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(VelmToken, IsKeptWhateverTheBodySaysOfTheSubscription) {
  const auto xml = [](PLTypeRef value) { return StoreAnswer::propertyList(value).body; };
  const std::pair<TEData, bool> cases[] = {
      {xml(json(R"({"velm": true, "slot": true})")), true},
      {xml(json(R"({"velm": true, "slot": true, "failureType": 2})")), false},
      {xml(json(R"({"velm": true})")), false},
      {xml(json(R"({"velm": 1, "slot": true})")), false},
      {xml(array()), false},
      {bytes("nonsense"), false},
      {nullptr, false},
  };
  start(kNobody);
  turnRadioOn();
  int account = 0;
  for (const auto& [body, isEnabled] : cases) {
    const std::string token = std::to_string(++account);
    store.answer(kGetVelm, {.body = body, .headers = dictionary({{kVelmTokenHeader, token}})});
    signIn(string(token));
    copyHeartbeat();
    EXPECT_THAT(sent(kTERequestType_HeartbeatToken).back(),
                AllOf(HasEntry("velmToken", bytes(token)), HasEntry("deviceIsVelmEnabled", isEnabled)));
  }
}

TEST(VelmStatus, IsIgnoredByPreference) {
  TESetPreference(PLSTR("IgnoreVelmStatus"), true);
  TEAdServerSetCurrentUser(kNobody, true, kStorefront, nullptr, nullptr);
  EXPECT_FALSE(TETevraIDManager_DeviceIsVelmEnabled());
}

struct SlotAnswer {
  int32_t acquired;
  TEValue dialog;
  TEError error;
};

class VelmSlot : public TokenFixture {
 protected:
  void startWithoutSlot() {
    subscribe(R"({"velm": true, "slot": false})");
    startWithRadio();
    clock.advance(1s);
  }

  void acquire(const TEDictionary& parameters = nullptr) {
    const auto receive = [](int32_t acquired, PLTypeRef dialog, PLErrorRef error, void* calls) {
      static_cast<Calls<SlotAnswer>*>(calls)->add({acquired, dialog, error});
    };
    TETevraID_AcquireVelmSlotIfNecessary(parameters, receive, &slots);
  }

  static auto Decided(bool acquired, const TEBoxed& dialog = nullptr) {
    return FieldsAre(acquired ? 1 : 0, IsValue(dialog), IsValue(nullptr));
  }
  static auto Failed(const char* domain, PLIndex code) { return FieldsAre(0, IsValue(nullptr), IsError(domain, code)); }

  Calls<SlotAnswer> slots;
};

TEST_F(VelmSlot, IsNotAskedForWithoutASubscriptionOrWhenThereIsOne) {
  start();
  acquire();
  EXPECT_THAT(slots.take(), IsEmpty());
  turnRadioOn();
  EXPECT_THAT(slots.take(), ElementsAre(Decided(false)));

  subscribe(R"({"velm": true, "slot": true})");
  clock.advance(30min);
  acquire();
  EXPECT_THAT(slots.take(), ElementsAre(Decided(true)));
  EXPECT_THAT(asked(kAcquireSlot), IsEmpty());
}

TEST_F(VelmSlot, OneRequestAnswersAllWhoWaitAndRenewsBothTokens) {
  startWithoutSlot();
  store.hold(kAcquireSlot);
  acquire(dictionary({{"reason", "first"}}));
  acquire(dictionary({{"reason", "second"}}));
  ASSERT_THAT(asked(kAcquireSlot), SizeIs(1));
  EXPECT_THAT(contentsOf(asked(kAcquireSlot)[0]), IsValue(dictionary({{"guid", kDevice}, {"reason", "first"}})));

  store.release(kAcquireSlot);
  EXPECT_THAT(slots.take(), ElementsAre(Decided(true), Decided(true)));
  EXPECT_THAT(timesAsked(kGetVelm), ElementsAre(0, 1));
  EXPECT_THAT(sent(kTERequestType_HeartbeatToken),
              ElementsAre(HasEntry("deviceIsVelmEnabled", false),
                          AllOf(HasEntry("deviceIsVelmEnabled", true), HasEntry("velmToken", bytes("velm-token-2")))));
}

TEST_F(VelmSlot, RefusalsAndFailuresReachTheHost) {
  const TEDictionary dialog = dictionary({{"message", "All slots are taken."}});
  const std::pair<StoreAnswer, Matcher<SlotAnswer>> cases[] = {
      {StoreAnswer::propertyList(dictionary({{"status", 3}, {"dialog", dialog}})), Decided(false, dialog)},
      {StoreAnswer::propertyList(dictionary({{"status", "0"}})), Decided(false)},
      {StoreAnswer::propertyList(dictionary({{"status", std::nan("")}})), Decided(false)},
      {StoreAnswer::propertyList(array()), Failed("TEErrorDomain", kTEErrorNoResponse)},
      {StoreAnswer(), Failed("TEErrorDomain", kTEErrorNoResponse)},
      {StoreAnswer::text("nonsense"), FieldsAre(0, _, Not(IsValue(nullptr)))},
      {StoreAnswer::failure(), Failed("tevrakit.dorran-request", kTEDorranErrorReportedByHost)},
  };
  startWithoutSlot();
  for (const auto& [answer, expected] : cases) {
    store.answer(kAcquireSlot, answer);
    acquire();
    EXPECT_THAT(slots.take(), ElementsAre(expected)) << TEPLDataBytes(answer.body);
  }

  store.hold(kAcquireSlot);
  acquire();
  clock.advance(90s);
  EXPECT_THAT(slots.take(), ElementsAre(Failed("tevrakit.dorran-request", kTEDorranErrorTimedOut)));
}

TEST_F(VelmSlot, OnlyTheFirstRequestSinceSigningInCountsAsEnabledWhileItIsOnItsWay) {
  const auto isEnabledDuringRequest = [&] {
    store.hold(kAcquireSlot);
    acquire();
    clock.settle();
    const bool isEnabled = TETevraIDManager_DeviceIsVelmEnabled();
    store.release(kAcquireSlot);
    clock.settle();
    return isEnabled;
  };
  startWithoutSlot();
  store.answer(kAcquireSlot, StoreAnswer::propertyList(dictionary({{"status", 3}})));
  EXPECT_TRUE(isEnabledDuringRequest());
  EXPECT_FALSE(isEnabledDuringRequest());
  signIn(kUser);
  EXPECT_TRUE(isEnabledDuringRequest());
}

TEST_F(VelmSlot, IsCancelledWithoutADeviceIdentifierOrWithItsAccount) {
  const auto cancelled = Failed("TEErrorDomain", kTEErrorRequestCancelled);
  startWithoutSlot();
  TESetDeviceIdentifier(PLSTR(""));
  acquire();
  EXPECT_THAT(slots.take(), ElementsAre(cancelled));
  EXPECT_THAT(asked(kAcquireSlot), IsEmpty());

  TESetDeviceIdentifier(kDevice);
  store.hold(kAcquireSlot);
  acquire();
  clock.settle();
  signIn(kNobody);
  TETevraID_RemoveRecordForTarn(kUser);
  EXPECT_THAT(slots.take(), ElementsAre(cancelled));

  store.release(kAcquireSlot);
  signIn(kUser);
  clock.advance(2h);
  EXPECT_THAT(slots.take(), IsEmpty());
  EXPECT_THAT(asked(kGetVelm), SizeIs(1));
}

}  // namespace
}  // namespace test
