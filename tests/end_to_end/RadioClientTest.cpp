// Configuring radio clients, where their requests go, their other reports, and what a host may get wrong.
#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPropertyList.h"
#include "tests/support/RadioFixture.h"

namespace test {
namespace {

using namespace testing;

// Looks at clients from outside, through the log and through the server URLs their requests reach.
// Both getters let pending work settle before they read.
class RadioClients : public RadioFixture {
 protected:
  std::vector<std::string> engineLines() const {
    clock.settle();
    std::vector<std::string> lines = log.lines();
    std::erase_if(lines, [](const std::string& line) { return !line.starts_with("Policy engine"); });
    return lines;
  }

  /// The path of the server URL to which each request of the type went.
  std::vector<std::string> servers(TEProtocolRequestType type) const {
    clock.settle();
    std::vector<std::string> paths;
    for (const Request& request : server.requests(type)) {
      // A target such as "/own/1.9/..." yields "/own", and one at the root of the server yields an
      // empty string. Without "/1.9/" the whole target is kept, as `find` then returns npos.
      paths.push_back(request.target.substr(0, request.target.find("/1.9/")));
    }
    return paths;
  }

  // Uses station 9, which no test enters, so that the station of a tile can be told from the one
  // being listened to.
  void reportTile() const { TEAdPolicyEngineReportStationTileImpression(kRadio, clock.now() - 5, station(9)); }
  void reportEvent() const {
    TEAdPolicyEngine_ReportClientEvent(kRadio, kTEImpressionSource_MiniPlayer, clock.now() - 5, bytes("event"));
  }
};

TEST_F(RadioClients, KeepTheTokensFreshFromTheFirstThatIsActiveToTheLast) {
  startWithStore();
  // Disabling a client that was not configured leaves none active, so an hour passes without a
  // token request.
  TEAdPolicyEngineDisableClient(kRadio);
  clock.advance(1h);
  EXPECT_THAT(sent(kTERequestType_HeartbeatToken), IsEmpty());

  TEAdPolicyEngineConfigureClient(kRadio, nullptr, nullptr);
  // The first active client causes a request at once, without waiting for an interval.
  EXPECT_THAT(sent(kTERequestType_HeartbeatToken), SizeIs(1));
  TEAdPolicyEngineConfigureClient(PLSTR("other"), nullptr, nullptr);
  clock.settle();
  // One of two clients goes, and the other is enough to keep the tokens coming during the next 20
  // minutes.
  TEAdPolicyEngineDisableClient(kRadio);
  clock.advance(20min);
  EXPECT_THAT(sent(kTERequestType_HeartbeatToken), SizeIs(Gt(1)));

  server.forgetRequests();
  TEAdPolicyEngineDisableClient(PLSTR("other"));
  clock.advance(1h);
  EXPECT_THAT(sent(kTERequestType_HeartbeatToken), IsEmpty());
  // Two lines for four changes: the second client to come and the first to go are not announced,
  // since neither alters whether there is an active client.
  EXPECT_THAT(engineLines(), ElementsAre("Policy engine now has active client test.radio",
                                         "Policy engine just lost last active client other"));
}

TEST_F(RadioClients, TheFirstIsActiveBeforeAnythingIsDoneAboutIt) {
  // Static because the callback is passed as a plain function pointer and cannot capture, and
  // atomic because it may be called on another thread.
  static std::atomic<bool> wasActive;
  startWithStore();
  TEAdServerSetLoggingCallback(
      [](void*, PLStringRef, PLStringRef message) {
        if (text(message).starts_with("Policy engine now")) {
          // Reads the flag while the line is being delivered. It must be set by then, or whoever
          // reacts to the line would still see no active client.
          wasActive = TEConfiguration().policyEngineHasActiveClient.get();
        }
      },
      nullptr);
  TEAdPolicyEngineConfigureClient(kRadio, nullptr, nullptr);
  clock.settle();
  EXPECT_TRUE(wasActive);
}

TEST_F(RadioClients, MayBeUsedByTheLoggingCallbackWhileTheirRecordIsMade) {
  startWithStore();
  TEAdServerSetLoggingCallback(
      [](void*, PLStringRef, PLStringRef message) {
        if (text(message) == "Pausing work queue: tevrakit.policy-engine-client.other") {
          // Calls back into the engine while the record of "other" is being made. If the engine
          // logged while holding a lock that this call needs, the test would hang here.
          TEAdPolicyEngineConfigureClient(kRadio, nullptr, nullptr);
        }
      },
      nullptr);
  TEAdPolicyEngineSetVisuallyEngaged(PLSTR("other"), true);
  EXPECT_THAT(sent(kTERequestType_HeartbeatToken), SizeIs(1));
}

TEST_F(RadioClients, WaitForTheStoreAndThenAskWithTheirSectionAndTheRadiosIdentifier) {
  // Client and slot come before the initialization, the user and the cache directory. The request
  // must be kept until the last of them is there and then carry the values set in the meantime.
  TEAdPolicyEngineConfigureClient(kRadio, nullptr, PLSTR("drive time"));
  requestSlot();
  initialize();
  setUser();
  EXPECT_THAT(slotAnswers(), IsEmpty());
  setCacheDirectory();
  EXPECT_THAT(slotAnswers(), ElementsAre(Property(&SlotAnswer::hasAds, true)));

  const TEData tevraID = bytes(text(TEAdopt(TECopyTevraIDForTarn(kUser, false))));
  const auto batchRequest = TEDictionary::from(sent(kTERequestType_AdSlot).at(0).array(keys::requests).at(0));
  EXPECT_THAT(batchRequest.dictionary(keys::specification), HasEntry(keys::section, "drive time"));
  EXPECT_THAT(batchRequest.dictionary(keys::requestProperties), HasEntry(keys::TevraID, tevraID));
}

TEST_F(RadioClients, TurnToAStationsOwnServerForAllButTilesUntilTheNextStationIsEntered) {
  startWithStore();
  // Nine ads are more than the server has, so each slot falls short and a report about unfilled
  // ads is due as well.
  answerSlotsWith(R"({"slotAdCount": 9})");
  TEAdPolicyEngineConfigureClient(kRadio, url(server.url() + "/configured"), nullptr);
  clock.settle();
  // The first station names a server of its own and the second none, so every type checked in the
  // loop below goes to "/own" once and then back to "/configured".
  for (const TEData& stationData : {station(1, server.url() + "/own"), station(2)}) {
    TEAdPolicyEngine_DidEnterStation(kRadio, stationData);
    const SlotAnswer slot = obtainSlot({.stationData = stationData});
    playAd(slot.notEngagedAd());
    finishSlot(slot);
    reportTile();
    reportEvent();
    clock.advance(5min);
  }

  for (const auto type : {kTERequestType_AdSlot, kTERequestType_LogImpression, kTERequestType_LogUnfilledSlotAds,
                          kTERequestType_LogListeningEvents, kTERequestType_LogStationClientEvent}) {
    EXPECT_THAT(servers(type), ElementsAre("/own", "/configured")) << shortName(type);
  }
  EXPECT_THAT(servers(kTERequestType_LogTileImpressionEvent), ElementsAre("/configured", "/configured"));
}

TEST_F(RadioClients, PassOnStationDataThatCannotBeRead) {
  startRadio();
  // Three ways to be unreadable: no property list at all, a property list that is an array, and a
  // dictionary whose URL is none. The slot is filled each time, the bytes reach the server
  // unchanged, and requests keep going to the usual server, whose path is empty.
  for (const TEData& stationData :
       {bytes("no property list"), TEPLPropertyListCreateData(array({1})), station(1, "no URL at all")}) {
    TEAdPolicyEngine_DidEnterStation(kRadio, stationData);
    EXPECT_TRUE(obtainSlot({.stationData = stationData}).hasAds());
    EXPECT_THAT(sent(kTERequestType_AdSlot).back(), HasEntry(keys::stationData, stationData));
  }
  EXPECT_THAT(servers(kTERequestType_AdSlot), Each(""));
  EXPECT_THAT(log.lines(), AllOf(Contains(StartsWith("Unable to decode station data: ")),
                                 Contains("Decoded station data is not a dictionary.")));
}

TEST_F(RadioClients, ReportTilesAndEventsWithACoarseLocationThoughInactive) {
  // POSIX writes the offset with the opposite sign, so -5:30 means 5.5 hours ahead of UTC, the
  // value expected in the event.
  setenv("TZ", "<+0530>-5:30", 1);
  startRadio();
  TEAdServer_SetCurrentLocation(48.1234, 11.5678, 0, 0, 0, 10);
  TEAdPolicyEngineDisableClient(kRadio);
  TEAdPolicyEngine_DidEnterStation(kRadio, station(1));
  TEAdPolicyEngineSetVisuallyEngaged(kRadio, true);
  reportTile();
  reportEvent();

  // Within 0.05 degrees but more than 0.0001 away: 48.1 would pass for 48.1234, the exact value
  // would not. A missing coordinate becomes 0 and fails.
  const auto isCoarsened = [](const TEKey& key, double degrees) {
    return ResultOf([&key](const TEDictionary& report) { return report.number(key).value_or(0); },
                    AllOf(DoubleNear(degrees, 0.05), Not(DoubleNear(degrees, 0.0001))));
  };
  const auto common = AllOf(HasEntry(keys::timestamp, TEUnixTimeNow() - 5), HasEntry(keys::deviceModel, kDeviceModel),
                            HasEntry(keys::TevraID, bytes(text(TEAdopt(TECopyTevraIDForTarn(kUser, false))))),
                            isCoarsened(keys::latitude, 48.1234), isCoarsened(keys::longitude, 11.5678));
  // The tile carries the station it was reported with, the event below the station that was
  // entered.
  EXPECT_THAT(sent(kTERequestType_LogTileImpressionEvent),
              ElementsAre(AllOf(common, HasEntry(keys::stationBlob, station(9)))));
  EXPECT_THAT(sent(kTERequestType_LogStationClientEvent),
              ElementsAre(AllOf(common, HasEntry(keys::stationBlob, station(1)), HasEntry(keys::bundleID, kRadio),
                                HasEntry(keys::timezone, 5.5), HasEntry(keys::MelodanStore, kStorefront),
                                HasEntry(keys::visuallyEngaged, true), HasEntry(keys::eventData, bytes("event")),
                                HasEntry(keys::impressionSource, kTEImpressionSource_MiniPlayer))));
}

// Nothing has initialized the host and no station was entered. The reports go out all the same,
// without a device model and, for the event, without a station.
TEST_F(RadioClients, LeaveOutOfTheirReportsWhatTheHostHasNotSaid) {
  setCacheDirectory();
  setUser();
  reportTile();
  reportEvent();
  EXPECT_THAT(sent(kTERequestType_LogTileImpressionEvent), ElementsAre(HasEntry(keys::deviceModel, nullptr)));
  EXPECT_THAT(sent(kTERequestType_LogStationClientEvent),
              ElementsAre(AllOf(HasEntry(keys::deviceModel, nullptr), HasEntry(keys::stationBlob, nullptr))));
}

TEST_F(RadioClients, ACallWithoutARequiredArgumentIsAFailedCheckAndNothingElse) {
  const PLStringRef name = PLSTR("name");
  const TEData data = bytes("data");
  // Where several arguments are null, as for WillBeginAdSlot, the message names the first that is
  // checked, and the call ends there. `std::function` is needed because some of the calls capture
  // `name` and `data`.
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { TEAdPolicyEngineConfigureClient(nullptr, nullptr, nullptr); }, "ConfigureClient, bundleID may not be NULL"},
      {[] { TEAdPolicyEngineDisableClient(nullptr); }, "DisableClient, clientBundleID may not be NULL"},
      {[] { TEAdPolicyEngineSetVisuallyEngaged(nullptr, true); }, "SetVisuallyEngaged, clientBundleID may not be NULL"},
      {[&] { TEAdPolicyEngine_DidEnterStation(nullptr, data); }, "_DidEnterStation, bundleID may not be NULL"},
      {[&] { TEAdPolicyEngine_DidBeginPlayback(nullptr, data, data); }, "_DidBeginPlayback, bundleID may not be NULL"},
      {[&] { TEAdPolicyEngine_DidStopPlayback(nullptr, data); }, "_DidStopPlayback, bundleID may not be NULL"},
      {[&] { TEAdPolicyEngine_RequestAdsForSlot(name, nullptr, data, data, data, false, nullptr, nullptr); },
       "_RequestAdsForSlot, slotIdentifier may not be NULL"},
      {[&] { TEAdPolicyEngine_WillBeginAdSlot(nullptr, nullptr, true, kTEAdSpaceType_SongBreak); },
       "_WillBeginAdSlot, bundleID may not be NULL"},
      {[&] { TEAdPolicyEngine_DidFinishAdSlot(name, nullptr, 0); }, "_DidFinishAdSlot, slotIdentifier may not be NULL"},
      {[&] { TEAdPolicyEngine_AdStarted(name, nullptr); }, "_AdStarted, adIdentifier is NULL."},
      {[&] { TEAdPolicyEngine_ReturnAd(nullptr, name); }, "_ReturnAd, clientBundleID is NULL."},
      {[&] { TEAdPolicyEngineReportStationTileImpression(name, 0, nullptr); },
       "ReportStationTileImpression, stationData is NULL."},
      {[&] { TEAdPolicyEngine_ReportClientEvent(name, kTEImpressionSource_MiniPlayer, 0, nullptr); },
       "_ReportClientEvent, eventData is NULL."},
  };
  std::vector<std::string> expected;
  for (const auto& [call, message] : cases) {
    call();
    expected.push_back("In TEAdPolicyEngine" + message);
  }
  clock.settle();
  // Compares the whole list, so each call must fail exactly one check, in the order of the calls.
  EXPECT_EQ(log.assertions(), expected);
  // An empty log shows that no call went on to work that is logged, such as making the record of a
  // client.
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(RadioClients, TheDeprecatedFunctionsOnlySaySo) {
  const std::pair<void (*)(), std::string> cases[] = {
      {TEAdPolicyEngine_AdScheduled, "_AdScheduled"},
      {TEAdPolicyEngine_CancelScheduledAd, "_CancelScheduledAd"},
      {TEAdPolicyEngine_ConfigureAdSchedulingHandlers, "_ConfigureAdSchedulingHandlers"},
      {[] { EXPECT_EQ(TEAdPolicyEngine_CopyGatewayEnabledStationIDs(), nullptr); }, "_CopyGatewayEnabledStationIDs"},
      {TEAdPolicyEngine_ReportListeningPresenceEvent, "_ReportListeningPresenceEvent"},
      {TEAdPolicyEngine_SetServerURLForTestStations, "_SetServerURLForTestStations"},
      {TEAdPolicyEngine_SongBegan, "_SongBegan"},
      {TEAdPolicyEngine_SongSkipped, "_SongSkipped"},
      {TEAdPolicyEngine_SongStopped, "_SongStopped"},
      {TEAdPolicyEngine_UpdateInitialTrackDataForCurrentStation, "_UpdateInitialTrackDataForCurrentStation"},
      {TEAdPolicyEngineReportListeningPresenceEvent, "ReportListeningPresenceEvent"},
      {TEAdPolicyEngineSetSponsoredStationIDs, "SetSponsoredStationIDs"},
      {TEAdPolicyEngineSetStationAndInitialTrackData, "SetStationAndInitialTrackData"},
  };
  std::vector<std::string> expected;
  for (const auto& [call, name] : cases) {
    call();
    expected.push_back("TEAdPolicyEngine" + name + " is deprecated and will have no effect.");
  }
  clock.settle();
  // One line for each call and no other, so none of these functions starts any work that would be
  // logged.
  EXPECT_EQ(log.lines(), expected);
}

}  // namespace
}  // namespace test
