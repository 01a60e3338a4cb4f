// Signing in and out, the TevraIDs, and what the ad server is told about them.
#include <thread>

#include "adserver/TEAdServer.h"
#include "tests/end_to_end/IdentityFixture.h"

namespace test {
namespace {

using namespace testing;

using Account = IdentityFixture;

TEST_F(Account, AFirstSignInFetchesSegmentsAndIntroducesTheNewIdentifier) {
  TESetAdvertisingIdentifier(PLSTR("advertising-1"));
  TETevraIDManagerSetOSVersionAndBuildString(PLSTR("1.0 (7)"));
  start();
  ASSERT_THAT(asked(), ElementsAre(AllOf(Field(&StoreRequest::bagKey, kGetSegments), HasBody(R"({"tarn":1001})"))));
  EXPECT_THAT(asked()[0].headers, HasEntry("Content-Type", "application/json"));
  EXPECT_EQ(tevraID(), "");

  clock.advance(10s);
  obtainAd();
  const std::string identifier = tevraID();
  EXPECT_THAT(identifier, SizeIs(36));
  EXPECT_EQ(radioTevraID(), "");
  EXPECT_THAT(sent(kTERequestType_AdBatch).at(0).dictionary(keys::requestProperties), Names(identifier));
  EXPECT_THAT(sent(kTERequestType_OptOut), ElementsAre(Reports(identifier, false)));
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate),
              ElementsAre(AllOf(Names(identifier), HasEntry("segmentInfo", TestStore::kSegments),
                                HasEntry("deviceID", kDevice), HasEntry("advertisingIdentifier", "advertising-1"),
                                HasEntry("isFirstPartyIdentifier", false), HasEntry("osVersionAndBuild", "1.0 (7)"),
                                HasEntry("MelodanRefreshTime", TEAbsoluteToUnixTime(beginning)),
                                HasEntry("updateSentTime", TEUnixTimeNow()))));
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(Account, WhatIsAskedBeforeTheFirstUserWaitsForIt) {
  askForStatus(nullptr);
  EXPECT_THAT(statuses.take(), IsEmpty());
  EXPECT_THAT(TETevraID_ReportCurrentTarn(), IsValue("0"));

  start();
  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_OptedIn));
}

TEST_F(Account, NobodyHasAnIdentifierOfWhichNeitherStoreNorServerIsTold) {
  start(kNobody);
  obtainAd();
  optOut(kNobody);
  clock.advance(48h);
  EXPECT_NE(tevraID(kNobody), "");
  EXPECT_THAT(asked(), IsEmpty());
  EXPECT_THAT(sent(kTERequestType_OptOut), IsEmpty());
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), IsEmpty());
}

TEST_F(Account, IsQuotedInStoreRequestsUnlessItIsAJSONInteger) {
  start(kNobody);
  const std::pair<const char*, std::string> cases[] = {
      {"-12", "-12"},  {"007", R"("007")"}, {"1.5", R"("1.5")"},
      {"-", R"("-")"}, {"", R"("")"},       {R"(1,"admin":"\)", R"("1,\"admin\":\"\\")"},
  };
  for (const auto& [tarn, json] : cases) {
    lookUpStatus(string(tarn));
    EXPECT_EQ(asked(kGetSegments).back().body, R"({"tarn":)" + json + "}");
    optOut(string(tarn));
    EXPECT_THAT(asked(kOptOut).back().body, StartsWith(R"({"tarn":)" + json + R"(,"oo-timestamp":)"));
  }
}

TEST_F(Account, TheHostComposesAllIdentifiersButTheRadios) {
  TESetTevraIDCompositionCallback([](PLStringRef generated) { return TEFormat("é-%@", generated).detach(); });
  startWithIdentifier();
  TEAdopt(TEAdServerCopyHeartbeatToken(nullptr));
  EXPECT_THAT(tevraID(), AllOf(StartsWith("é-"), SizeIs(39)));
  EXPECT_THAT(radioTevraID(), SizeIs(36));
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate),
              ElementsAre(Names(tevraID()), AllOf(Names(radioTevraID()), HasEntry("isFirstPartyIdentifier", true))));

  TESetTevraIDCompositionCallback([](PLStringRef) -> PLStringRef { return nullptr; });
  optOut();
  EXPECT_THAT(tevraID(), SizeIs(36));
}

TEST_F(Account, OnlyADifferentAdvertisingIdentifierReplacesTheTevraID) {
  TESetAdvertisingIdentifier(PLSTR("advertising-1"));
  startWithIdentifier();
  const std::string first = tevraID();
  TESetAdvertisingIdentifier(PLSTR("advertising-1"));
  EXPECT_EQ(tevraID(), first);
  TESetAdvertisingIdentifier(nullptr);
  EXPECT_EQ(tevraID(), first);

  TESetAdvertisingIdentifier(PLSTR("advertising-2"));
  EXPECT_NE(tevraID(), first);
  EXPECT_THAT(sent(kTERequestType_OptOut), ElementsAre(Reports(first, false), Reports(tevraID(), false)));
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), ElementsAre(Names(first), Names(tevraID())));
}

TEST_F(Account, EachKeepsItsIdentifierAndOnlyTheCurrentOneIsRefreshed) {
  startWithIdentifier();
  const std::string first = tevraID();
  signIn(kOtherUser);
  obtainAd({.section = PLSTR("other")});
  EXPECT_THAT(tevraID(kOtherUser), AllOf(Ne(""), Ne(first)));
  EXPECT_THAT(sent(kTERequestType_AdBatch).back().dictionary(keys::requestProperties), Names(tevraID(kOtherUser)));

  const auto user = HasBody(R"({"tarn":1001})");
  const auto other = HasBody(R"({"tarn":2002})");
  clock.advance(25h);
  EXPECT_THAT(asked(), ElementsAre(user, other, other));
  signIn(kUser);
  EXPECT_THAT(asked(), ElementsAre(user, other, other, user));
  EXPECT_EQ(tevraID(), first);
}

TEST_F(Account, ARemovedOneAnswersThoseWhoWaitAndDoesNothingMore) {
  startWithIdentifier();
  signIn(kOtherUser);
  store.hold(kGetSegments);
  askForStatus();
  EXPECT_THAT(statuses.take(), IsEmpty());

  TETevraID_RemoveRecordForTarn(kUser);
  EXPECT_THAT(statuses.take(), ElementsAre(kTEOptInStatus_OptedIn));
  store.answer(kGetSegments, StoreAnswer::text(R"({"status": 1602, "payload": 1})"));
  store.release(kGetSegments);
  clock.settle();
  server.forgetRequests();
  TESetAdvertisingIdentifier(PLSTR("advertising-2"));
  clock.advance(25h);

  EXPECT_THAT(statuses.take(), IsEmpty());
  EXPECT_EQ(tevraID(), "");
  EXPECT_THAT(sent(kTERequestType_OptOut), IsEmpty());
  EXPECT_THAT(log.lines(), Not(Contains(HasSubstr("will regenerate"))));
  EXPECT_THAT(storedRecords(), AllOf(HasEntry(kUser, nullptr), Not(HasEntry(kOtherUser, nullptr))));
}

TEST_F(Account, TheCurrentOneStartsAfreshWhenItIsRemoved) {
  server.hold(kTERequestType_SegmentUpdate);
  startWithIdentifier();
  const std::string first = tevraID();
  TETevraID_RemoveRecordForTarn(kUser);
  clock.settle();
  server.release(kTERequestType_SegmentUpdate);

  obtainAd({.section = PLSTR("other")});
  EXPECT_THAT(tevraID(), AllOf(Ne(""), Ne(first)));
  clock.advance(25h);
  EXPECT_THAT(timesAsked(kGetSegments), ElementsAre(0, 0, 86400));
}

TEST_F(Account, TheLentNameOutlivesAChangeOfUser) {
  start(string("31"));
  const PLStringRef lent = TETevraID_ReportCurrentTarn();
  TETevraID_RemoveRecordForTarn(lent);
  std::thread changes([&] {
    for (int i = 0; i < 50; ++i) store.signIn(TEFormat("3%d", 2 + i % 2), kStorefront);
  });
  for (int i = 0; i < 50; ++i) EXPECT_THAT(text(TETevraID_ReportCurrentTarn()), AnyOf("31", "32", "33"));
  changes.join();

  signIn(PLSTR(""));
  EXPECT_THAT(lent, IsValue("31"));
  EXPECT_THAT(TETevraID_ReportCurrentTarn(), IsValue("0"));
}

TEST_F(Account, WorkGoesOnWhileTheAdServersQueueStandsStill) {
  startWithIdentifier();
  const std::string first = tevraID();
  TEAdServerQueue().suspend();
  optOut();
  TETevraID_ReportTevraIDForCurrentTarn();
  EXPECT_NE(tevraID(), first);
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);
  TEAdServerQueue().resume();
}

TEST_F(Account, ArgumentsThatAreNullOrOfAnotherTypeDoNoHarm) {
  start();
  const TEValue number = TEBoxed(7).get();
  const auto notAString = static_cast<PLStringRef>(number.get());
  TERequestOptedInStatusForTarn(kUser, nullptr, nullptr);
  TETevraID_AcquireVelmSlotIfNecessary(static_cast<PLDictionaryRef>(number.get()), nullptr, nullptr);
  TETevraID_AddActiveRecordToThirdPartySegments(static_cast<PLArrayRef>(number.get()), false, notAString, nullptr, 0);
  TETevraID_RemoveRecordForTarn(nullptr);
  optOut(notAString);

  EXPECT_EQ(tevraID(nullptr), "");
  EXPECT_EQ(tevraID(notAString), "");
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedIn);
  EXPECT_THAT(log.assertions(), ElementsAre("NULL Tarn", HasSubstr("as strings (TESetOptedInStatusForTarn)")));
  TETevraID_RemoveRecordForTarn(kUser);
}

using Segments = IdentityFixture;

TEST_F(Segments, AreFetchedDailyAndOnlyTheFirstUpdateNamesTheDevice) {
  startWithIdentifier();
  store.answer(kGetSegments, StoreAnswer::text(R"({"status": 0, "payload": "folk"})"));
  clock.advance(49h);
  EXPECT_THAT(timesAsked(kGetSegments), ElementsAre(0, 86400, 2 * 86400));
  const auto later = AllOf(HasEntry("deviceID", nullptr), HasEntry("segmentInfo", R"("folk")"));
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), ElementsAre(HasEntry("deviceID", kDevice), later, later));
}

TEST_F(Segments, FastRefreshFetchesEveryMinuteButUpdatesNoMoreOften) {
  TESetFastSegmentRefreshEnabled(true);
  startWithIdentifier();
  clock.advance(150s);
  TESetFastSegmentRefreshEnabled(false);
  clock.advance(1h);
  EXPECT_THAT(timesAsked(kGetSegments), ElementsAre(0, 60, 120));
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), SizeIs(1));
}

TEST_F(Segments, AreKeptFromTheServerWhileTheDeviceIsOptedOut) {
  setDeviceOptedOut(true);
  startWithIdentifier();
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), ElementsAre(HasEntry("segmentInfo", nullptr)));
  EXPECT_THAT(sent(kTERequestType_OptOut), ElementsAre(Reports(tevraID(), true)));
}

TEST_F(Segments, AFailedUpdateIsRepeatedADayLater) {
  server.answerOnce(kTERequestType_SegmentUpdate, status(500));
  startWithIdentifier();
  store.answer(kGetSegments, StoreAnswer::text("no news"));
  clock.advance(23h);
  signIn(kUser);
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), SizeIs(1));

  clock.advance(50h);
  const auto update = AllOf(HasEntry("deviceID", kDevice), HasEntry("segmentInfo", TestStore::kSegments));
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), ElementsAre(update, update));
}

TEST_F(Segments, ALateSuccessForAReplacedIdentifierDoesNotCountForTheNewOne) {
  server.hold(kTERequestType_SegmentUpdate);
  startWithIdentifier();
  store.answer(kGetSegments, StoreAnswer::text("no news"));
  store.hold(kOptOut);
  optOut();
  server.release(kTERequestType_SegmentUpdate);
  clock.settle();

  store.release(kOptOut);
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), ElementsAre(_, Names(tevraID())));
}

TEST_F(Segments, AnAppSubscribesTheCurrentAccount) {
  start();
  TETevraID_AddActiveRecordToThirdPartySegments(array({"a", "b"}), true, PLSTR("test.app"), PLSTR("2.1"), 1);
  clock.settle();
  TETevraID_AddActiveRecordToThirdPartySegments(array(), false, nullptr, nullptr, 1);
  EXPECT_THAT(sent(kTERequestType_ThirdPartySegmentUpdate),
              ElementsAre(AllOf(Names(tevraID()), HasEntry("segmentIdentifiers", array({"a", "b"})),
                                HasEntry("resetSegmentMembership", true), HasEntry("appID", "test.app"),
                                HasEntry("appVersion", "2.1"), HasEntry("runState", 1)),
                          AllOf(Names(tevraID()), HasEntry("segmentIdentifiers", array()))));
}

}  // namespace
}  // namespace test
