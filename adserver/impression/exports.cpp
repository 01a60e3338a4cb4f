#include <TevraCore/TEAdReports.h>

#include "adserver/events/TEEventQueue.h"
#include "adserver/impression/TEAdAddress.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

bool isGiven(PLStringRef adIdentifier, const char* function) {
  return TEAssert(adIdentifier, "In %s, adIdentifier is NULL.", function);
}

void impressAndConfirmClick(const TEAdImpression& impression) {
  impression.impress();
  impression.confirmClick();
}

void reportPassEvent(const TEMutableDictionary& event) {
  TEAdServer::sharedInstance().whenUserIsSet([event] {
    event.set(keys::TevraID, TEAdServer::sharedInstance().copyTevraID(TEAdServerClientKind::Default));
    TEEventQueue::sharedInstance().enqueueEventRequest(nullptr, nullptr, kTERequestType_LogPassEvent, event);
  });
}

}  // namespace

void TEAdServerDidShowAd(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "didShowAd").post<&TEAdImpression::didShowAd>();
}

void TEAdServerDidHideAd(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "didHideAd").post<&TEAdImpression::didHideAd>();
}

double TEAdServerAccumulatedVisibleTimeForAd(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return 0.0;
  return TEAdAddress(adIdentifier, "accumulatedVisibleTimeForAd").call<&TEAdImpression::accumulatedVisibleDuration>();
}

double TEAdServerTimeUntilAdCycle(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return 0.0;
  return TEAdAddress(adIdentifier, "timeUntilAdCycle").call<&TEAdImpression::timeUntilAdCycle>();
}

double TEAdServerTimeUntilAdExpiration(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return 0.0;
  return TEAdAddress(adIdentifier, "timeUntilAdExpiration").call<&TEAdImpression::timeUntilExpiration>();
}

void TEAdServer_MarkPlaybackStartForAd(PLStringRef adIdentifier) {
  TEAdAddress(adIdentifier).call<&TEAdImpression::markPlaybackStart>();
}

void TEAdServer_MarkPlaybackStopAndAccrueTimeForAd(PLStringRef adIdentifier, PLDataRef mediaHash) {
  TEAdAddress(adIdentifier).call<&TEAdImpression::markPlaybackStopAndAccrueTime>(TEDeepCopy(mediaHash));
}

void TEAdServerAdShouldImpress(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier).post<&TEAdImpression::impress>();
}

void TEAdServerReportAssetMetricForAd(PLStringRef adIdentifier, PLStringRef assetURL, double seconds) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportAssetMetric")
      .post<&TEAdImpression::reportAssetMetric>(TEDeepCopy(assetURL), seconds);
}

void TEAdServerReportClickOnAd(PLStringRef adIdentifier, float x, float y, float w, float h) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportClickOnAd").post<&TEAdImpression::reportClick>(x, y, w, h);
}

void TEAdServerConfirmClickOnAd(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "confirmClickOnAd").post<impressAndConfirmClick>();
}

void TEAdServerReportSystemEventForAd(PLStringRef adIdentifier, TELogSysEventRequest_AdSystemEventType type) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportSystemEventForAd").post<&TEAdImpression::reportSystemEvent>(type);
}

void TEAdServerReportAdEvent(PLStringRef adIdentifier, PLStringRef context, TEDeviceOrientation orientation) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportAdEvent").post<&TEAdImpression::reportAdEvent>(TEDeepCopy(context), orientation);
}

void TEAdServerFlushAdEventsForAd(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "flushAdEventsForAd").post<&TEAdImpression::flushAdEvents>();
}

void TEAdServerReportStoryboardPresentationForAd(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportStoryboardPresentationForAd").post<&TEAdImpression::reportStoryboardPresentation>();
}

void TEAdServerReportStoryboardDismissalForAd(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportStoryboardDismissalForAd").post<&TEAdImpression::reportStoryboardDismissal>();
}

void TEAdServerSetBannerCustomMetadataForAd(PLStringRef adIdentifier, PLStringRef metadata) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "setBannerCustomMetadata")
      .post<&TEAdImpression::setBannerCustomMetadata>(TEDeepCopy(metadata));
}

void TEAdServer_SetImpressionSourceForAd(PLStringRef adIdentifier, TEImpressionSource source) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "setImpressionSourceForAd").post<&TEAdImpression::setImpressionSource>(source);
}

void TEAdServer_SetClickSourceForAd(PLStringRef adIdentifier, TEClickSource source) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "setClickSourceForAd").post<&TEAdImpression::setClickSource>(source);
}

void TEAdServerSetAdSpaceTypeForAd(PLStringRef adIdentifier, TEAdSpaceType type) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "setAdSpaceType").post<&TEAdImpression::setAdSpace>(type);
}

void TEAdServerReportContentErrorForAd(PLStringRef adIdentifier, TELogAdContentErrorRequest_ContentErrorType type,
                                       int32_t lineNumber, PLStringRef message, PLStringRef url, PLArrayRef list) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportContentErrorForAd")
      .post<&TEAdImpression::reportContentError>(type, lineNumber, TEDeepCopy(message), TEDeepCopy(url),
                                                 TEDeepCopy(list));
}

void TEAdServerReportServerErrorForAd(PLStringRef adIdentifier, TEServerErrorRequest_ClientErrorCode code,
                                      PLTypeRef details, PLArrayRef failingURLs) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportServerErrorForAd")
      .post<&TEAdImpression::reportServerError>(code, TEFormat("%@", details), TEDeepCopy(failingURLs));
}

void TEAdServer_EvictAd(PLStringRef adIdentifier) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier).post<&TEAdImpression::evict>();
}

void TEAdServerRequestReward(PLStringRef adIdentifier, PLStringRef rewardToken, TEDataRequestCallback callback,
                             void* context) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "requestReward")
      .post<&TEAdImpression::requestReward>(TEDeepCopy(rewardToken), callback, context);
}

void TEAdServerReportRewardResultForAd(PLStringRef adIdentifier, PLStringRef rewardMetadata, bool redeemed,
                                       PLStringRef errorMessage) {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportRewardResultForAd")
      .call<&TEAdImpression::reportRewardResult>(TEDeepCopy(rewardMetadata), redeemed, TEDeepCopy(errorMessage));
}

void TEAdServer_ReportPassEvent(TELogPassEventRequest_EventType event, PLStringRef teamIdentifier,
                                PLStringRef passTypeIdentifier, PLStringRef serialNumber,
                                PLStringRef reportingIdentifier) {
  const TEMutableDictionary request = TEPLDictionaryCreateMutable({
      {keys::event, event},
      {keys::timestamp, TEUnixTimeNow()},
      {keys::teamIdentifier, TEDeepCopy(teamIdentifier)},
      {keys::passTypeIdentifier, TEDeepCopy(passTypeIdentifier)},
      {keys::serialNumber, TEDeepCopy(serialNumber)},
      {keys::TevraReportingIdentifier, TEDeepCopy(reportingIdentifier)},
  });
  TEDispatchAsyncFunction(TEAdServerQueue(), [request] { reportPassEvent(request); });
}
