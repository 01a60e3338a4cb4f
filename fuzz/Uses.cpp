// What a host does with the library. Whatever the script says, each of its requests must be answered exactly once.
#include "foundation/TEPropertyList.h"
#include "fuzz/Check.h"
#include "fuzz/Targets.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace fuzz {
namespace {

/// The context of a request's callback.
struct Answer {
  // Runs when the Answer goes out of scope, so a missing callback (0) fails as well as a repeated
  // one (2). The Answer must outlive the request, because the callback writes through a plain
  // pointer to it.
  ~Answer() { check(count == 1, "a request is answered exactly once"); }

  static void receive(void* context, PLTypeRef value = nullptr) {
    static_cast<Answer*>(context)->value = value;
    ++static_cast<Answer*>(context)->count;
  }

  int count = 0;
  TEValue value;
};

TEDictionary requestAd(const Host& host) {
  Answer answer;
  const int32_t number = TEAdServer_RequestAdForContext(
      nullptr, host.client(), nullptr, kTECreativeType_Banner, TEPLArrayCreateWithValues({"sunny"}),
      [](int32_t, void* context, PLDictionaryRef ad, PLErrorRef) { Answer::receive(context, ad); }, &answer, nullptr,
      nullptr);
  settle();
  // The server may have asked for any length of pause.
  if (answer.count == 0) TEAdServerCancelRequest(number);
  // The answer to a cancellation has to arrive before `answer` is destroyed and its count checked.
  settle();
  return TEDictionary::from(answer.value);
}

// Takes one ad through its life on screen, from being shown to being clicked and hidden. Returning
// the impression is left to the caller, which may still report an error for the ad.
void showAndClick(const TEDictionary& ad) {
  const PLStringRef identifier = TEAdData_AdIdentifier(ad);
  TEAdServerReportAssetMetricForAd(identifier, ad.string(keys::bannerURL), 0.25);
  TEAdServerDidShowAd(identifier);
  wait(2s);
  TEAdServerTimeUntilAdCycle(identifier);
  TEAdServerReportClickOnAd(identifier, 1, 2, 3, 4);
  TEAdServerConfirmClickOnAd(identifier);
  TEAdServerReportAdEvent(identifier, PLSTR("swipe"), {});
  TEAdServerReportContentErrorForAd(identifier, kTEContentErrorType_Exception, 1, nullptr, nullptr, nullptr);
  // The callback is empty, so this request is not counted by an Answer.
  TEAdServerRequestReward(
      identifier, TECast<PLStringRef>(ad.array(keys::rewardTokens).at(0)), [](void*, PLURLRef, PLDictionaryRef) {},
      nullptr);
  TEAdServerDidHideAd(identifier);
}

// Each ad offered is either accepted or rejected under its token, and whether it has a unique
// identifier decides which, so the script can reach both paths.
void validateAd(void*, int32_t token, PLURLRef, PLStringRef, PLStringRef, TECreativeType type, PLDictionaryRef ad) {
  if (TEDictionary(ad).contains(keys::uniqueIdentifier)) {
    TEAdServerAcceptAdData(token, nullptr, nullptr, nullptr, type, ad);
  } else {
    TEAdServerRejectAdData(token, ad, kTEClientErrorCode_ConfigurationInvalid, nullptr, nullptr);
  }
}

/// The ads for a listener who is looking, then those for one who is not.
TEArray requestSlot(const Host& host, PLStringRef slot, PLDataRef station, bool isGateway) {
  Answer answer;
  // A lambda without captures converts to a plain function pointer, so the Answer travels as the
  // context. The arrays are joined in a mutable copy, engaged ads first.
  const auto receive = [](PLStringRef, PLArrayRef visuallyEngaged, PLArrayRef notEngaged, void* context) {
    const TEMutableArray ads = TEPLArrayCreateMutableCopy(visuallyEngaged);
    TEPLArrayAppendArray(ads, notEngaged);
    Answer::receive(context, ads);
  };
  TEAdPolicyEngine_RequestAdsForSlot(host.client(), slot, station, nullptr, nullptr, isGateway, receive, &answer);
  settle();
  return TEArray::from(answer.value);
}

void playSlot(const Host& host, PLStringRef slot, PLDataRef station, bool isGateway) {
  const PLStringRef client = host.client();
  const TEArray ads = requestSlot(host, slot, station, isGateway);
  TEAdPolicyEngine_WillBeginAdSlot(client, slot, true, kTEAdSpaceType_SongBreak);
  for (bool fails = false; const TEDictionary& ad : ads.all<TEDictionary>()) {
    const PLStringRef identifier = TEAdData_AdIdentifier(ad);
    TEAdPolicyEngine_AdStarted(client, identifier);
    // The exchange yields the old value and flips it, so every second ad fails: of three ads, the
    // first and third finish and the second fails.
    if (std::exchange(fails, !fails)) {
      TEAdPolicyEngine_AdFailed(client, identifier, nullptr);
    } else {
      TEAdPolicyEngine_AdFinished(client, identifier, nullptr);
    }
    TEAdPolicyEngine_ReturnAd(client, identifier);
  }
  TEAdPolicyEngine_DidFinishAdSlot(client, slot, 0);
}

}  // namespace

void showAds(Host& host) {
  TEAdServer_ActivateClient(host.client());
  // Only the second round reports a server error, so the third one runs after an error has been
  // reported.
  for (const bool fails : {false, true, false}) {
    if (const TEDictionary ad = requestAd(host)) {
      const PLStringRef identifier = TEAdData_AdIdentifier(ad);
      showAndClick(ad);
      if (fails) TEAdServerReportServerErrorForAd(identifier, kTEClientErrorCode_AssetRetrieveFailure, ad, nullptr);
      TEAdServerReturnImpression(identifier);
    }
    wait(30s);
  }
  TEAdServer_DeactivateClient(host.client());
}

void playRadio(Host& host) {
  const PLStringRef client = host.client();
  const TEData station = TEPLPropertyListCreateData(TEPLDictionaryCreateMutable({{"rook-id", 7}, {"sunny", true}}));
  // Installed before the first slot is requested, so that it is in place for both rounds.
  TEAdServerSetAdValidationCallback(validateAd, nullptr);
  TEAdPolicyEngineConfigureClient(client, nullptr, nullptr);
  TEAdPolicyEngine_DidEnterStation(client, station);
  for (const bool isGateway : {true, false}) {
    playSlot(host, isGateway ? PLSTR("entry") : PLSTR("break"), station, isGateway);
    TEAdPolicyEngine_DidBeginPlayback(client, station, nullptr);
    wait(70s);
    TEAdPolicyEngineOptimalTransmissionWindowDidOpen();
  }
  TEAdPolicyEngine_DidStopPlayback(client, nullptr);
  TEAdPolicyEngineDisableClient(client);
  settle();
}

void useAccount(Host& host) {
  // Declared first so that they outlive the settle at the end; their counts are checked only when
  // the function returns.
  Answer status;
  Answer slot;
  TEAdPolicyEngineConfigureClient(host.client(), nullptr, nullptr);
  TETevraID_AddActiveRecordToThirdPartySegments(TEPLArrayCreateWithValues({"segment"}), false, nullptr, nullptr, 0);
  TETevraID_AcquireVelmSlotIfNecessary(
      nullptr, [](int32_t, PLTypeRef, PLErrorRef, void* context) { Answer::receive(context); }, &slot);
  TERequestOptedInStatusForTarn(
      nullptr, [](PLStringRef, int32_t, void* context) { Answer::receive(context); }, &status);
  for (const bool optedIn : {false, true}) {
    // Longer than the 180 seconds after which an open transmission window alone justifies a new
    // heartbeat, so a token received before the wait is old enough for that.
    wait(200s);
    TESetOptedInStatusForTarn(nullptr, optedIn);
    TEAdPolicyEngineOptimalTransmissionWindowDidOpen();
    PLRelease(TEAdServerCopyHeartbeatToken(nullptr));
  }
  settle();
  TEAdPolicyEngineDisableClient(host.client());
  // This answers what still waits for the store.
  TETevraID_RemoveRecordForTarn(kUser);
  settle();
}

}  // namespace fuzz
