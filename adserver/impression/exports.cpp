/*
 * Gives the host plain functions for reporting what happens to an ad. Those that take an
 * adIdentifier wrap it in a TEAdAddress and name the operation to run on the impression; `call`
 * brings back a value where one is needed, and `post` serves most of the reports. Strings, data
 * and arrays that go with an operation are copied first, because it may run after the function has
 * returned. Each function catches std::bad_alloc and reports it, so that this exception does not
 * reach the host. Pass events belong to no ad and take their own way to the event queue.
 */
#include <TevraCore/TEAdReports.h>

#include "adserver/events/TEEventQueue.h"
#include "adserver/impression/TEAdAddress.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

// The exported function passes its own __func__, so a null given to TEAdServerDidShowAd yields "In
// TEAdServerDidShowAd, adIdentifier is NULL." On false the caller returns without doing anything.
bool isGiven(PLStringRef adIdentifier, const char* function) {
  return TEAssert(adIdentifier, "In %s, adIdentifier is NULL.", function);
}

// Both steps form one operation, with impressing first, so that an ad whose click is confirmed has
// had its chance to count. That step runs even without an unconfirmed click; only confirmClick
// turns back then.
void impressAndConfirmClick(const TEAdImpression& impression) {
  impression.impress();
  impression.confirmClick();
}

// Runs on the server's queue. The TevraID is read inside the callback and not before, as it
// depends on the user being set; until then the event stays out of the event queue.
void reportPassEvent(const TEMutableDictionary& event) {
  TEAdServer::sharedInstance().whenUserIsSet([event] {
    event.set(keys::TevraID, TEAdServer::sharedInstance().copyTevraID(TEAdServerClientKind::Default));
    TEEventQueue::sharedInstance().enqueueEventRequest(nullptr, nullptr, kTERequestType_LogPassEvent, event);
  });
}

}  // namespace

void TEAdServerDidShowAd(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "didShowAd").post<&TEAdImpression::didShowAd>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerDidHideAd(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "didHideAd").post<&TEAdImpression::didHideAd>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// Goes through `call`, since the value has to be worked out before this can return. A null
// identifier and a lack of memory both give 0.0, which the caller cannot tell from a real zero.
double TEAdServerAccumulatedVisibleTimeForAd(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return 0.0;
  return TEAdAddress(adIdentifier, "accumulatedVisibleTimeForAd").call<&TEAdImpression::accumulatedVisibleDuration>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return 0.0;
}

double TEAdServerTimeUntilAdCycle(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return 0.0;
  return TEAdAddress(adIdentifier, "timeUntilAdCycle").call<&TEAdImpression::timeUntilAdCycle>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return 0.0;
}

// timeUntilExpiration is not declared in TEAdImpression but inherited from TEAdData. The 0.0 for a
// null identifier reads like an ad that has just expired.
double TEAdServerTimeUntilAdExpiration(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return 0.0;
  return TEAdAddress(adIdentifier, "timeUntilAdExpiration").call<&TEAdImpression::timeUntilExpiration>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
  return 0.0;
}

void TEAdServer_MarkPlaybackStartForAd(PLStringRef adIdentifier) try {
  TEAdAddress(adIdentifier).call<&TEAdImpression::markPlaybackStart>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_MarkPlaybackStopAndAccrueTimeForAd(PLStringRef adIdentifier, PLDataRef mediaHash) try {
  TEAdAddress(adIdentifier).call<&TEAdImpression::markPlaybackStopAndAccrueTime>(TEDeepCopy(mediaHash));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerAdShouldImpress(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier).post<&TEAdImpression::impress>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerReportAssetMetricForAd(PLStringRef adIdentifier, PLStringRef assetURL, double seconds) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportAssetMetric")
      .post<&TEAdImpression::reportAssetMetric>(TEDeepCopy(assetURL), seconds);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The four floats widen to double without loss. This has to come before
// TEAdServerConfirmClickOnAd, as confirmClick needs the flag that reportClick sets.
void TEAdServerReportClickOnAd(PLStringRef adIdentifier, float x, float y, float w, float h) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportClickOnAd").post<&TEAdImpression::reportClick>(x, y, w, h);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerConfirmClickOnAd(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "confirmClickOnAd").post<impressAndConfirmClick>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// Sends the event but records nothing. Reporting the clicked type here leaves the click count and
// the unconfirmed flag as they are, so a click that is to be confirmed goes through
// TEAdServerReportClickOnAd.
void TEAdServerReportSystemEventForAd(PLStringRef adIdentifier, TELogSysEventRequest_AdSystemEventType type) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportSystemEventForAd").post<&TEAdImpression::reportSystemEvent>(type);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerReportAdEvent(PLStringRef adIdentifier, PLStringRef context, TEDeviceOrientation orientation) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportAdEvent").post<&TEAdImpression::reportAdEvent>(TEDeepCopy(context), orientation);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// Does not cancel the timer that reportAdEvent started. With an event at 0 seconds, a flush at 10
// and another event at 20, the first timer sends the second event at 30, and the timer started at
// 20 finds no events at 50.
void TEAdServerFlushAdEventsForAd(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "flushAdEventsForAd").post<&TEAdImpression::flushAdEvents>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// Has to be matched by a dismissal. A presentation that is still open when the process ends counts
// as a crash once a later launch checks the impression.
void TEAdServerReportStoryboardPresentationForAd(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportStoryboardPresentationForAd").post<&TEAdImpression::reportStoryboardPresentation>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerReportStoryboardDismissalForAd(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportStoryboardDismissalForAd").post<&TEAdImpression::reportStoryboardDismissal>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// To go out with a click, the metadata has to be set before TEAdServerReportClickOnAd, whose event
// reads it while being built.
void TEAdServerSetBannerCustomMetadataForAd(PLStringRef adIdentifier, PLStringRef metadata) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "setBannerCustomMetadata")
      .post<&TEAdImpression::setBannerCustomMetadata>(TEDeepCopy(metadata));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_SetImpressionSourceForAd(PLStringRef adIdentifier, TEImpressionSource source) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "setImpressionSourceForAd").post<&TEAdImpression::setImpressionSource>(source);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_SetClickSourceForAd(PLStringRef adIdentifier, TEClickSource source) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "setClickSourceForAd").post<&TEAdImpression::setClickSource>(source);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerSetAdSpaceTypeForAd(PLStringRef adIdentifier, TEAdSpaceType type) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "setAdSpaceType").post<&TEAdImpression::setAdSpace>(type);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The type decides what `list` means: lines for a parse error, function names for every other
// type. After 101 errors for one impression further ones are dropped.
void TEAdServerReportContentErrorForAd(PLStringRef adIdentifier, TELogAdContentErrorRequest_ContentErrorType type,
                                       int32_t lineNumber, PLStringRef message, PLStringRef url, PLArrayRef list) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportContentErrorForAd")
      .post<&TEAdImpression::reportContentError>(type, lineNumber, TEDeepCopy(message), TEDeepCopy(url),
                                                 TEDeepCopy(list));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// `details` may be an object of any type, so it is turned into text here, and the operation gets
// only that text.
void TEAdServerReportServerErrorForAd(PLStringRef adIdentifier, TEServerErrorRequest_ClientErrorCode code,
                                      PLTypeRef details, PLArrayRef failingURLs) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportServerErrorForAd")
      .post<&TEAdImpression::reportServerError>(code, TEFormat("%@", details), TEDeepCopy(failingURLs));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServer_EvictAd(PLStringRef adIdentifier) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier).post<&TEAdImpression::evict>();
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The callback and `context` are passed on as bare pointers, so whatever `context` points to must
// stay valid until the callback has run. With a null identifier nothing is requested and the
// callback is not called.
void TEAdServerRequestReward(PLStringRef adIdentifier, PLStringRef rewardToken, TEDataRequestCallback callback,
                             void* context) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "requestReward")
      .post<&TEAdImpression::requestReward>(TEDeepCopy(rewardToken), callback, context);
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

void TEAdServerReportRewardResultForAd(PLStringRef adIdentifier, PLStringRef rewardMetadata, bool redeemed,
                                       PLStringRef errorMessage) try {
  if (!isGiven(adIdentifier, __func__)) return;
  TEAdAddress(adIdentifier, "reportRewardResultForAd")
      .call<&TEAdImpression::reportRewardResult>(TEDeepCopy(rewardMetadata), redeemed, TEDeepCopy(errorMessage));
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}

// The request is built before it is dispatched, so its timestamp is that of this call and not of
// the sending, which waits for the queue and then for the user to be set.
void TEAdServer_ReportPassEvent(TELogPassEventRequest_EventType event, PLStringRef teamIdentifier,
                                PLStringRef passTypeIdentifier, PLStringRef serialNumber,
                                PLStringRef reportingIdentifier) try {
  const TEMutableDictionary request = TEPLDictionaryCreateMutable({
      {keys::event, event},
      {keys::timestamp, TEUnixTimeNow()},
      {keys::teamIdentifier, TEDeepCopy(teamIdentifier)},
      {keys::passTypeIdentifier, TEDeepCopy(passTypeIdentifier)},
      {keys::serialNumber, TEDeepCopy(serialNumber)},
      {keys::TevraReportingIdentifier, TEDeepCopy(reportingIdentifier)},
  });
  TEDispatchAsyncFunction(TEAdServerQueue(), [request] { reportPassEvent(request); });
} catch (const std::bad_alloc&) {
  TEReportNoMemory(__func__);
}
