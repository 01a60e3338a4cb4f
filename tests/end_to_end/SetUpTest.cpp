#include "adserver/TEAdDescription.h"
#include "adserver/TEAdServerClient.h"
#include "tests/support/Files.h"
#include "tests/support/HostFixture.h"
#include "tests/support/Sandbox.h"

namespace test {
namespace {

using namespace testing;

using StartUp = HostFixture;
using Maintenance = HostFixture;
using Clients = HostFixture;

TEST_F(StartUp, NamesTheDeviceAndTheStorefrontInEveryRequest) {
  start();
  obtainAd();
  const Request batch = server.requests(kTERequestType_AdBatch).at(0);
  EXPECT_EQ(batch.header("User-Agent"), "TestDevice; TestOS 1.0; test.client; storefront-1");
  EXPECT_THAT(log.assertions(), IsEmpty());
}

TEST_F(StartUp, HoldsAnAdRequestUntilTheLastStepIsTaken) {
  const int32_t request = requestAd();
  initialize();
  EXPECT_THAT(answers(request), IsEmpty());
  setCacheDirectory();
  EXPECT_THAT(answers(request), IsEmpty());
  EXPECT_THAT(sent(kTERequestType_AdBatch), IsEmpty());

  setUser();
  TEAdServerRequestPropertiesBecameAvailable();
  EXPECT_THAT(answers(request), ElementsAre(Field(&AdAnswer::ad, IsTrue())));
}

TEST_F(StartUp, KeepsWhatItHasWhenAStepIsRepeatedWrongly) {
  TEAdServerSetCacheDirectory(nullptr, 0);
  start();
  const std::filesystem::path other = sandbox() / "other";
  create_directory(other);
  TEAdServerSetCacheDirectory(fileURL(other), 1 << 20);
  clock.settle();
  TEAdServer_Initialize(nullptr, nullptr, PLSTR("Other"), kOperatingSystem);
  TEAdServerSetCurrentUser(
      reinterpret_cast<PLStringRef>(kPLBooleanTrue), false, PLSTR("storefront-2"),
      [](void*, int32_t, PLStringRef, PLDataRef, PLDictionaryRef) {}, nullptr);

  obtainAd();
  EXPECT_EQ(server.requests(kTERequestType_AdBatch).at(0).header("User-Agent"),
            "Other; TestOS 1.0; test.client; storefront-1");
  EXPECT_THAT(TETevraID_ReportCurrentTarn(), IsValue(kUser));
  EXPECT_TRUE(is_empty(other));
  EXPECT_THAT(log.assertions(),
              ElementsAre("Cannot set the ad server cache directory to NULL",
                          "TEAdServerSetCacheDirectory must not be called more than once.",
                          "The request construction callback must not be NULL in TEAdServer_Initialize",
                          "Tarns must be provided to TevraCore as strings (TEAdServerSetCurrentUser)"));
}

TEST_F(StartUp, FollowsTheUserWhenItChanges) {
  start();
  obtainAd();
  TEAdServerSetCurrentUser(
      PLSTR("2002"), false, PLSTR("storefront-2"), [](void*, int32_t, PLStringRef, PLDataRef, PLDictionaryRef) {},
      nullptr);

  obtainAd({.section = string("news")});
  const std::vector<Request> batches = server.requests(kTERequestType_AdBatch);
  ASSERT_THAT(batches, SizeIs(2));
  EXPECT_EQ(batches.at(1).header("User-Agent"), "TestDevice; TestOS 1.0; test.client; storefront-2");
  EXPECT_THAT(sent(kTERequestType_AdBatch).at(1).dictionary(keys::requestProperties),
              HasEntry("MelodanStore", "storefront-2"));
  EXPECT_THAT(TETevraID_ReportCurrentTarn(), IsValue("2002"));
}

TEST_F(StartUp, TakesTheOlderCallbacksResultAsItsAnswer) {
  static std::atomic<bool> isReady = false;
  start();
  TEAdServerInitialize(
      [](void*, PLURLRef, PLStringRef, PLStringRef, TECreativeType, PLMutableDictionaryRef,
         PLMutableDictionaryRef properties, PLMutableArrayRef requesters) {
        TEMutableDictionary(properties).merge(dictionary({{"screenWidth", 1}, {"screenHeight", 1}, {"screenDPI", 1}}));
        PLArrayAppendValue(requesters, PLSTR("requester"));
        return isReady.load();
      },
      nullptr, kDeviceModel, kOperatingSystem);

  const int32_t request = requestAd();
  EXPECT_THAT(sent(kTERequestType_AdBatch), IsEmpty());

  isReady = true;
  TEAdServerRequestPropertiesBecameAvailable();
  EXPECT_THAT(sent(kTERequestType_AdBatch), ElementsAre(HasEntry("requesterIdentifier", array({"requester"}))));
  EXPECT_THAT(answers(request), SizeIs(1));
}

TEST_F(StartUp, TellsTheHostOfEachExchangeUntilItTakesItsCallbackAway) {
  static std::atomic<int> exchanges = 0;
  start();
  TEAdServerSetRequestCompleteCallback([](void* count, int32_t, PLURLRef, PLErrorRef, double, double,
                                          int32_t) { ++*static_cast<std::atomic<int>*>(count); },
                                       &exchanges);
  TEAdServerRequestManifest(nullptr, kDeviceModel, nullptr, nullptr);
  clock.settle();
  EXPECT_EQ(exchanges, 1);

  TEAdServerSetRequestCompleteCallback(nullptr, &exchanges);
  TEAdServerRequestManifest(nullptr, kDeviceModel, nullptr, nullptr);
  EXPECT_THAT(sent(kTERequestType_ServerManifest), SizeIs(2));
  EXPECT_EQ(exchanges, 1);
}

TEST_F(StartUp, HasNoHeartbeatTokenWithoutARadioClient) {
  start();
  PLAbsoluteTime expiration = 1;
  TEError error;
  EXPECT_FALSE(TEAdServer_CopyHeartbeatToken(&expiration, error.out()));
  EXPECT_EQ(expiration, 0);
  EXPECT_EQ(PLErrorGetCode(error), kTEErrorHeartbeatNotRetrieved);
  EXPECT_FALSE(TEAdServerCopyHeartbeatToken(nullptr));
}

TEST_F(Maintenance, FetchesAgainAfterTheCachesAreCleared) {
  server.setAds({bannerAd("a", R"({"impressionCount": 5})")});
  start();
  obtainAd();
  clock.advance(1min);
  server.setAds({bannerAd("b")});

  TEAdServerClearCaches();
  EXPECT_THAT(obtainAd(), HasEntry("uniqueIdentifier", "b"));
}

TEST_F(Maintenance, ServesAWaitingRequestWhenBackoffIsReset) {
  server.answerOnce(kTERequestType_AdBatch, status(500));
  start();
  EXPECT_THAT(answers(requestAd()), ElementsAre(Field(&AdAnswer::error, IsTrue())));
  const int32_t request = requestAd();
  EXPECT_THAT(answers(request), IsEmpty());

  TEAdServerResetAllBackoff();
  EXPECT_THAT(answers(request), ElementsAre(Field(&AdAnswer::ad, IsTrue())));
}

TEST_F(Maintenance, DescribesAnAdForTheLog) {
  server.setAds({bannerAd("a", R"({"humanReadableName": "Tea"})")});
  start();
  const TEDictionary ad = obtainAd();
  EXPECT_EQ(TEAdDescription(ad), "['Tea', a, " + text(TEAdData_AdIdentifier(ad)) + "]");
  EXPECT_EQ(TEAdDescription(dictionary()), "['<No Human Readable Name Provided>', <No Unique ID>, (null)]");
}

TEST_F(Clients, SendTheTagsThatTheyHadWhenTheyWereSet) {
  start();
  const TEMutableArray tags = array({kTEAdServer_AudioRoute_BluetoothHFP});
  TEAdServer_SetTagContextForClient(kClient, tags);
  tags.append("later");
  TEAdServer_RegisterClient(kClient, true);
  obtainAd();
  EXPECT_THAT(sent(kTERequestType_AdBatch), ElementsAre(HasEntry("tags", array({"client-BT-HPF"}))));

  TEAdServer_SetTagContextForClient(kClient, nullptr);
  EXPECT_TRUE(TEAdServer_CopyTagContextForClient(kClient)->tagList().empty());
}

TEST_F(Clients, OfTheTwoKindsHaveDifferentIdentifiers) {
  start();
  TEAdServer_RegisterClient(PLSTR("radio"), false);
  TEAdServer_RegisterClient(PLSTR("once radio"), false);
  TEAdServer_RegisterClient(PLSTR("once radio"), true);
  std::vector<TEData> identifiers;
  for (const PLStringRef bundleID : {kClient.get(), PLSTR("radio"), PLSTR("once radio")}) {
    obtainAd({.bundleID = bundleID});
    identifiers.emplace_back(
        sent(kTERequestType_AdBatch).back().dictionary(keys::requestProperties).data(keys::TevraID));
  }
  EXPECT_THAT(identifiers,
              ElementsAre(IsTrue(), AllOf(IsTrue(), Not(IsValue(identifiers[0]))), IsValue(identifiers[0])));
}

TEST_F(Clients, ReportTheTimeSinceTheyCameToTheFront) {
  start();
  const TEString ad = deliveredAd();
  clock.advance(100s);
  TEAdServer_UpdateStartTimeForClient(kClient);
  clock.advance(7s);
  TEAdServerReportSystemEventForAd(ad, kTEAdSystemEventType_AppPause);
  EXPECT_THAT(sent(kTERequestType_LogSysEvent).at(0).dictionary(keys::metaData), HasEntry("timeSinceAppResume", 7.0));
}

TEST_F(Clients, WithoutAnIdentifierAreFailedChecks) {
  TEAdServer_UpdateStartTimeForClient(nullptr);
  TEAdServer_RegisterClient(nullptr, true);
  TEAdServer_ActivateClient(nullptr);
  TEAdServer_SetAuditTokenForClient(reinterpret_cast<PLStringRef>(kPLBooleanTrue), kPLBooleanTrue);
  clock.settle();
  EXPECT_THAT(log.assertions(),
              ElementsAre(HasSubstr("Unable to update the start time"), HasSubstr("Unable to convert"),
                          HasSubstr("is invalid"), HasSubstr("is invalid")));
}

}  // namespace
}  // namespace test
