// The accounts in secure storage: later launches, older formats and damage.
#include <cmath>

#include "foundation/TEPreferences.h"
#include "identity/TETevraIDManager.h"
#include "tests/end_to_end/TokenFixture.h"

namespace test {
namespace {

using namespace testing;

TEMutableDictionary changed(TEMutableDictionary base, std::initializer_list<TEMutableDictionary::Entry> changes) {
  for (const auto& [key, value] : changes) base.set(key, value);
  return base;
}

TEMutableDictionary identifierRecord(int clientType, const char* tevraID) {
  return dictionary({{"kTETevraIDRecord_SerializationVersionKey", 1},
                     {"kTETevraIDRecord_ClientTypeKey", clientType},
                     {"kTETevraIDRecord_TevraIDKey", tevraID}});
}

TEMutableDictionary accountRecord(const TEBoxed& forDefaultClients, const TEBoxed& forRadio = nullptr) {
  return dictionary({{"kTETarnRecord_AccountIsU13Key", false},
                     {"kTETarnRecord_LimitAdTrackingEnabledKey", false},
                     {"kTETarnRecord_TevraIDRecordsKey", dictionary({{"0", forDefaultClients}, {"1", forRadio}})}});
}

TEData blobOf(const TEDictionary& accounts) {
  return TEPLPropertyListCreateData(
      dictionary({{"TevraIDRecordsVersion", "3"}, {"kTETevraIDManager_RecordsKey", accounts}}));
}

using StoredAccounts = TokenFixture;

TEST_F(StoredAccounts, ARelaunchKeepsTheIdentifierAndRepeatsNothing) {
  const std::string identifier = launch({.isKilled = true}, [&] {
    startWithIdentifier();
    optOut();
    clock.advance(kSaveInterval);
    return tevraID();
  });
  launch({.after = 1h}, [&] {
    startWithIdentifier();
    EXPECT_EQ(tevraID(), identifier);
    EXPECT_THAT(asked(), IsEmpty());
    EXPECT_THAT(sent(kTERequestType_OptOut), IsEmpty());
    EXPECT_THAT(sent(kTERequestType_SegmentUpdate), IsEmpty());

    store.answer(kGetSegments, StoreAnswer::failure());
    EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);
  });
}

TEST_F(StoredAccounts, AnOptOutThatTheStoreMissedIsPostedAtTheNextLaunch) {
  launch({.isKilled = true}, [&] {
    start();
    store.hold(kOptOut);
    optOut();
    clock.advance(kSaveInterval);
  });
  launch({.after = 1h}, [&] {
    start(kOtherUser);
    EXPECT_THAT(asked(kOptOut), ElementsAre(Field(&StoreRequest::body, StartsWith(R"({"tarn":1001,)"))));
  });
}

TEST_F(StoredAccounts, AnIdentifierThatIsReplacedAtLaunchIsReportedAnew) {
  const std::string first = launch([&] {
    TESetAdvertisingIdentifier(PLSTR("advertising-1"));
    startWithIdentifier();
    optOut();
    clock.advance(kSaveInterval);
    return tevraID();
  });
  launch({.after = 1h}, [&] {
    TESetAdvertisingIdentifier(PLSTR("advertising-2"));
    start();
    EXPECT_NE(tevraID(), first);
    EXPECT_THAT(sent(kTERequestType_OptOut), ElementsAre(Reports(tevraID(), true)));
    EXPECT_THAT(sent(kTERequestType_SegmentUpdate), ElementsAre(Names(tevraID())));
  });
}

TEST_F(StoredAccounts, TokensAndListeningTimeOutliveALaunch) {
  launch([&] {
    subscribe(R"({"velm": true, "slot": true})");
    startWithRadio();
    TETevraIDManager_AddListeningTime(42);
    clock.advance(kSaveInterval);
  });
  launch({.after = 1min}, [&] {
    server.hold(kTERequestType_HeartbeatToken);
    startWithRadio();
    EXPECT_THAT(copyHeartbeat().token, IsValue(bytes("heartbeat-token-1")));
    EXPECT_THAT(asked(), IsEmpty());
    EXPECT_THAT(sent(kTERequestType_HeartbeatToken),
                ElementsAre(AllOf(HasEntry("velmToken", bytes("velm-token-1")), HasEntry("deviceIsVelmEnabled", true),
                                  HasEntry("listeningTimeSinceLastHeartbeat", 42.0))));
  });
}

TEST_F(StoredAccounts, TokensAreDroppedUnlessTheirTimesFitThePresent) {
  struct Case {
    double velmAge;
    double heartbeatTimeLeft;
    bool isKept;
  };
  const Case cases[] = {{0, 1200, true}, {1800, 1, true}, {-1, 1201, false}, {1801, 0, false}, {NAN, NAN, false}};
  const TEMutableDictionary accounts = dictionary();
  for (const Case& c : cases) {
    const TEDictionary radio = changed(
        identifierRecord(1, "radio"), {{"kTETevraIDRecord_VelmTokenKey", bytes("velm")},
                                       {"kTETevraIDRecord_VelmTokenTimestampKey", clock.now() - c.velmAge},
                                       {"kTETevraIDRecord_VelmStatusKey", 2},
                                       {"kTETevraIDRecord_HeartbeatTokenKey", bytes("heartbeat")},
                                       {"kTETevraIDRecord_HeartbeatExpirationKey", clock.now() + c.heartbeatTimeLeft}});
    accounts.set(TEFormat("%f", c.velmAge), accountRecord(nullptr, radio));
  }
  store.setStoredAccounts(blobOf(accounts));
  start();

  const TEDictionary records = storedRecords();
  for (const Case& c : cases) {
    const TEDictionary radio = records.dictionary(TEFormat("%f", c.velmAge))
                                   .dictionary(PLSTR("kTETarnRecord_TevraIDRecordsKey"))
                                   .dictionary(PLSTR("1"));
    EXPECT_THAT(radio, AllOf(HasEntry("kTETevraIDRecord_VelmStatusKey", 2),
                             HasEntry("kTETevraIDRecord_VelmTokenKey", c.isKept ? bytes("velm") : nullptr),
                             HasEntry("kTETevraIDRecord_HeartbeatTokenKey", c.isKept ? bytes("heartbeat") : nullptr)))
        << c.velmAge;
  }
}

TEST_F(StoredAccounts, HaveTheFormatThatEarlierLaunchesWrote) {
  TESetAdvertisingIdentifier(PLSTR("advertising-1"));
  startWithRadio();
  const double now = clock.now();
  const TEDictionary radio = changed(identifierRecord(1, radioTevraID().c_str()),
                                     {{"kTETevraIDRecord_AdvertisingIdentiferKey", "advertising-1"},
                                      {"kTETevraIDRecord_VelmTokenKey", bytes("velm-token-1")},
                                      {"kTETevraIDRecord_VelmTokenTimestampKey", now},
                                      {"kTETevraIDRecord_VelmStatusKey", 0},
                                      {"kTETevraIDRecord_HeartbeatTokenKey", bytes("heartbeat-token-1")},
                                      {"kTETevraIDRecord_HeartbeatExpirationKey", now + 1200},
                                      {"kTETevraIDRecord_AccumulatedListeningTimeKey", 0.0},
                                      {"kTETevraIDRecord_LastSentSegmentDataTimestampKey", now},
                                      {"kTETevraIDRecord_LastSentLimitAdTrackingTimestampKey", now},
                                      {"kTETevraIDRecord_LastSentLimitAdTrackingStatusKey", false}});
  const TEDictionary account =
      changed(accountRecord(nullptr, radio), {{"kTETarnRecord_TarnKey", kUser},
                                              {"kTETarnRecord_SegmentDataKey", TestStore::kSegments},
                                              {"kTETarnRecord_SegmentDataTimestampKey", now},
                                              {"kTETarnRecord_LastDorranLimitAdTrackingResponseKey", 1},
                                              {"kTETarnRecord_LimitAdTrackingTimestampKey", 0.0},
                                              {"kTETarnRecord_LimitAdTrackingPOSTTimestampKey", 0.0}});
  EXPECT_THAT(storedRecords(), IsValue(dictionary({{kUser, account}})));
  EXPECT_THAT(std::string(TEPLDataBytes(store.storedAccounts())), StartsWith("bplist"));
}

TEST_F(StoredAccounts, OfVersion2AreMigratedAndStoredAgainAtOnce) {
  const TEMutableDictionary blob = TEMutableDictionary::from(json(R"({
      "TevraIDRecordsVersion": "2",
      "1001": {"TevraID": "old", "OptIn": true, "SegmentInfo": "old segments"},
      "1001_vossel": {"TevraID": "old radio"},
      "2002": {"AccountIsU13": true, "OptOutTimestamp": 1234},
      "2002_vossel": "damaged",
      "3003_vossel": {"TevraID": "orphan"},
      "4004": {"kTETevraIDRecord_SerializationVersionKey": 9},
      "5005": "damaged"})"));
  blob.mutableDictionary(kUser).set(PLSTR("SegmentDate"), TEUnixTimeNow() - 60);
  store.setStoredAccounts(TEPLPropertyListCreateData(blob));
  start();

  EXPECT_THAT(TEPLPropertyListCreateWithData(store.storedAccounts(), kPLImmutable),
              HasEntry("TevraIDRecordsVersion", "3"));
  EXPECT_EQ(tevraID(), "old");
  EXPECT_EQ(radioTevraID(), "old radio");
  EXPECT_THAT(asked(), IsEmpty());
  EXPECT_THAT(sent(kTERequestType_OptOut), UnorderedElementsAre(Reports("old", false), Reports("old radio", false)));
  EXPECT_THAT(sent(kTERequestType_SegmentUpdate), AllOf(SizeIs(2), Each(HasEntry("segmentInfo", "old segments"))));

  EXPECT_THAT(tevraID(kOtherUser), SizeIs(36));
  EXPECT_EQ(tevraID(kOtherUser, false), "");
  EXPECT_EQ(tevraID(PLSTR("4004")), "");
  const TEDictionary records = storedRecords();
  EXPECT_EQ(records.size(), 3);
  EXPECT_THAT(records.dictionary(kOtherUser), AllOf(HasEntry("kTETarnRecord_AccountIsU13Key", true),
                                                    HasEntry("kTETarnRecord_LimitAdTrackingEnabledKey", true),
                                                    HasEntry("kTETarnRecord_LimitAdTrackingTimestampKey", 1234.0)));
}

TEST_F(StoredAccounts, ThatCannotBeReadAreRemoved) {
  const auto encoded = [](const char* blob) { return TEPLPropertyListCreateData(json(blob)); };
  const std::pair<TEData, const char*> cases[] = {
      {bytes("nonsense"), "Invalid or corrupt Tevra ID record data (unable to deserialize data)"},
      {encoded("[]"), "Invalid or corrupt Tevra ID record data (unable to deserialize data)"},
      {encoded(R"({"TevraIDRecordsVersion": 3})"), "Invalid or corrupt Tevra ID record data (no version"},
      {encoded(R"({"TevraIDRecordsVersion": "1"})"), "Unable to perform migration from version 1"},
      {encoded(R"({"TevraIDRecordsVersion": "3"})"), "Invalid or corrupt Tevra ID record data; clearing"},
  };
  for (const auto& [blob, message] : cases) {
    launch([&, blob = blob, message = message] {
      store.setStoredAccounts(blob);
      start(kNobody);
      EXPECT_FALSE(store.storedAccounts());
      EXPECT_THAT(log.lines(), Contains(StartsWith(message)));
    });
  }
}

TEST_F(StoredAccounts, ADamagedRecordIsSkippedAndTheOthersLoad) {
  const auto sound = [] { return identifierRecord(0, "sound"); };
  const auto withRadio = [&](const TEBoxed& radio) { return accountRecord(sound(), radio); };
  const auto radioWith = [](const char* key, const TEBoxed& value) {
    return changed(identifierRecord(1, "radio"), {{key, value}});
  };
  store.setStoredAccounts(blobOf(dictionary({
      {"1", "damaged"},
      {"2", changed(accountRecord(sound()), {{"kTETarnRecord_AccountIsU13Key", 0}})},
      {"3", changed(accountRecord(sound()), {{"kTETarnRecord_LimitAdTrackingEnabledKey", nullptr}})},
      {"4", changed(accountRecord(sound()), {{"kTETarnRecord_TevraIDRecordsKey", array()}})},
      {"5", withRadio("damaged")},
      {"6", withRadio(radioWith("kTETevraIDRecord_SerializationVersionKey", 2))},
      {"7", withRadio(radioWith("kTETevraIDRecord_ClientTypeKey", nullptr))},
      {"8", withRadio(radioWith("kTETevraIDRecord_ClientTypeKey", 0))},
      {"9", withRadio(radioWith("kTETevraIDRecord_TevraIDKey", 7))},
  })));
  start(PLSTR("9"));
  for (int account = 1; account <= 9; ++account) {
    EXPECT_EQ(tevraID(TEFormat("%d", account)), account < 5 ? "" : "sound") << account;
    EXPECT_EQ(tevraID(TEFormat("%d", account), false), "") << account;
  }
  EXPECT_THAT(log.lines(), Contains("Invalid record for Tarn 3: Invalid limit ad tracking status."));
  EXPECT_EQ(storedRecords().size(), 5);
}

TEST_F(StoredAccounts, ATimeStampThatIsNotFiniteDoesNotStandInTheWayOfAnOptOut) {
  store.setStoredAccounts(blobOf(
      dictionary({{kUser, changed(accountRecord(nullptr), {{"kTETarnRecord_LimitAdTrackingTimestampKey", NAN}})}})));
  start();
  optOut();
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);

  store.answer(kGetSegments, StoreAnswer::text(R"({"status": 0, "payload": {}, "oo-timestamp": 1e999})"));
  EXPECT_EQ(lookUpStatus(), kTEOptInStatus_OptedOut);
}

TEST_F(StoredAccounts, AResetRemovesThemButNotThoseInMemory) {
  store.setStoredAccounts(blobOf(dictionary({{kUser, accountRecord(identifierRecord(0, "old"))}})));
  TEResetTevraIDRecords();
  startWithIdentifier();
  const std::string identifier = tevraID();
  EXPECT_THAT(identifier, SizeIs(36));
  clock.advance(kSaveInterval);

  TEResetTevraIDRecords();
  EXPECT_FALSE(storedRecords());
  EXPECT_EQ(tevraID(), identifier);
  optOut();
  EXPECT_TRUE(storedRecords().contains(kUser));
}

TEST_F(StoredAccounts, WithoutSecureStorageAnOldPreferenceIsReadAndNothingIsStored) {
  const TEData blob = blobOf(dictionary({{kUser, accountRecord(identifierRecord(0, "old"))}}));
  TESetPreference(PLSTR("kTETevraIDStorageKey"), blob);
  HostFixture::start();
  EXPECT_EQ(tevraID(), "old");
  optOut();
  clock.advance(kSaveInterval);
  EXPECT_THAT(TECopyPreference(PLSTR("kTETevraIDStorageKey")), IsValue(blob));
}

class TokensInTheLog : public TokenFixture {
 protected:
  /// Looks for the tokens' common beginnings as text, in hexadecimal and in base64.
  void expectNone() {
    clock.advance(kSaveInterval);
    for (std::vector<std::string> lines : {log.lines(), log.assertions()}) {
      for (std::string& line : lines) std::erase(line, ' ');
      EXPECT_THAT(lines, Each(Not(ContainsRegex("(velm|heartbeat)-token|76656[cC]6[dD]|68656172|dmVsbS10|aGVhcnRi"))));
    }
  }
};

TEST_F(TokensInTheLog, AreAbsentFromARunAndFromLoadingItsRecords) {
  launch([&] { TESetPreference(PLSTR("LogFullMessages"), true); });
  launch([&] {
    startWithRadio();
    server.answerOnce(kTERequestType_HeartbeatToken, status(500));
    store.answer(kGetVelm, {.headers = dictionary({{"X-Vossel-HB-Data", "velm-token-misnamed"}})});
    clock.advance(1150s);
    EXPECT_THAT(log.lines(), IsSupersetOf({HasSubstr("velmToken"), HasSubstr("X-Vossel-HB-Data")}));
    expectNone();
  });
  launch([&] {
    startWithRadio();
    EXPECT_THAT(log.lines(), Contains(AllOf(StartsWith("loaded wrapper"), HasSubstr("_HeartbeatTokenKey"))));
    expectNone();
  });
}

TEST_F(TokensInTheLog, AreAbsentFromWhatIsSaidOfDamagedRecords) {
  const TEArray misplaced = array(
      {changed(identifierRecord(1, "radio"), {{"kTETevraIDRecord_VelmTokenKey", "velm-token-1"},
                                              {"kTETevraIDRecord_HeartbeatTokenKey", bytes("heartbeat-token-1")}})});
  store.setStoredAccounts(blobOf(dictionary({{kUser, accountRecord(nullptr, misplaced)}, {kOtherUser, misplaced}})));
  start();
  EXPECT_THAT(log.lines(), Contains(HasSubstr("_VelmTokenKey")).Times(3));
  expectNone();
}

}  // namespace
}  // namespace test
