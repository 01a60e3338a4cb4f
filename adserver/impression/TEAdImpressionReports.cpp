// What an impression reports besides having counted, and the fields that go with those reports.
#include "adserver/impression/TEAdDataManager.h"
#include "adserver/impression/TEAdImpression.h"
#include "adserver/impression/TEAdKeys.h"
#include "foundation/TECoreConfiguration.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

// In seconds.
constexpr double kAdEventFlushDelay = 30.0;
constexpr double kFlushDelayAfterClick = 10.0;

// The count is kept per impression, in its own entry. With 100 on record one more error still goes
// out and makes 101; the next is dropped.
constexpr PLIndex kMaximumContentErrors = 101;

/// Starts the array if there is none, and tells whether it had to.
bool appendUnderKey(const TEMutableDictionary& dictionary, PLStringRef key, const TEDictionary& element) {
  // Looked up before the array is created, as afterwards it would always be found. reportAdEvent
  // starts its timer by this answer; reportAssetMetric has no timer and ignores it.
  const bool isFirst = !dictionary.mutableArray(key);
  if (isFirst) dictionary.set(key, TEPLArrayCreateMutable());
  dictionary.mutableArray(key).append(element);
  return isFirst;
}

}  // namespace

// Queues the event instead of sending it. The queue lies in ad_, not in data_, so the impressions
// of one ad add to the same array. Time, orientation and connection are recorded now, because the
// event may leave much later.
void TEAdImpression::reportAdEvent(PLStringRef context, TEDeviceOrientation orientation) const {
  if (!isCheckedOut(__func__)) return;
  if (!context) {
    TELog(TELogCategory::ServerEvent, "%s: Unable to report an ad event with NULL context.", described());
    return;
  }
  const TEDictionary event = TEPLDictionaryCreateMutable({
      {keys::timestampEvent, TEUnixTimeNow()},
      {keys::context, context},
      {keys::deviceOrientation, orientation},
      {keys::connectionType, TEConfiguration().connectionType.get()},
  });
  const bool isFirst = appendUnderKey(ad_, keys::privateAdEventQueue, event);
  // Only the event that starts the array starts the timer. Events at 0, 10 and 25 seconds thus
  // leave together at 30, in one request.
  if (isFirst) performAfter(kAdEventFlushDelay, &TEAdImpression::flushAdEvents);
}

// Sends the queued events as one request. Without a server URL they stay in the queue. With none
// queued nothing is sent, so a timer that fires after an explicit flush may find nothing to do.
void TEAdImpression::flushAdEvents() const {
  if (!isCheckedOut(__func__)) return;
  const TEURL serverURL = requireServerURL(kCannotReportError);
  const TEArray events = ad_.array(keys::privateAdEventQueue);
  if (!serverURL || !events) return;

  // Taking the array out makes the next reportAdEvent start a new one, and with it a new timer.
  // Left in place, these events would go out again with the next flush.
  ad_.remove(keys::privateAdEventQueue);
  enqueueEvent(serverURL, kTERequestType_LogAdEvent,
               TEPLDictionaryCreateMutable({{keys::metaData, _makeLogMetaData()}, {keys::event, events}}));

  // The events may have been saved with the ad, and the next launch would send them again.
  triggerSave();
}

// Enqueues one event, built from what the impression has recorded so far. The click location and
// the banner metadata are read from data_, so they must be set before this is called.
void TEAdImpression::reportSystemEvent(TELogSysEventRequest_AdSystemEventType type) const {
  if (!isCheckedOut(__func__)) return;
  if (!ad_.data(keys::impressionIdentifierData)) {
    TELog(TELogCategory::ServerEvent,
          "%s: Cannot report system events for this ad; no impression identifier data available", described());
    return;
  }
  const TEURL serverURL = requireServerURL("Ad data has no stored server URL; unable to send system event.");
  if (!serverURL) return;

  const TEMutableDictionary metaData = _makeLogMetaData();
  metaData.set(keys::connectionType, TEConfiguration().connectionType.get());
  const TEDictionary event = TEPLDictionaryCreateMutable({
      {keys::metaData, metaData},
      {keys::eventType, type},
      {keys::clickLocation, data_.dictionary(keys::transientClickLocation)},
      {keys::bannerCustomMetadata, data_.string(keys::transientBannerCustomMetadata)},
      {keys::actionableDuration, accumulatedVisibleDuration()},
  });
  enqueueEvent(serverURL, kTERequestType_LogSysEvent, event);
}

void TEAdImpression::reportContentError(TELogAdContentErrorRequest_ContentErrorType type, int32_t lineNumber,
                                        PLStringRef message, PLStringRef url, PLArrayRef list) const {
  if (!isCheckedOut(__func__)) return;
  const TEURL serverURL = requireServerURL("Ad data has no stored server URL; unable to report a content error.");
  // An error that cannot be sent for lack of a server URL returns before the count goes up, and so
  // uses up none of the allowance.
  if (!serverURL || count(data_, keys::transientContentErrorCount) >= kMaximumContentErrors) return;

  addToCount(data_, keys::transientContentErrorCount, 1);
  const TEDictionary event = TEPLDictionaryCreateMutable({
      {keys::metaData, _makeLogMetaData()},
      {keys::errorType, type},
      {keys::lineNumber, lineNumber},
      {keys::errorMessage, message},
      {keys::URL, url},
      {type == kTEContentErrorType_ParseError ? keys::lines : keys::functionNames, list},
  });
  enqueueEvent(serverURL, kTERequestType_LogAdContentError, event);
}

// Only collects the metric in the impression's entry; nothing is sent from here.
void TEAdImpression::reportAssetMetric(PLStringRef url, double seconds) const {
  if (!isCheckedOut(__func__) || !supplyMetrics()) return;
  const TEDictionary metric = TEPLDictionaryCreateMutable(
      {{keys::uniqueIdentifier, uniqueIdentifier()}, {keys::URL, url}, {keys::time, seconds}});
  appendUnderKey(data_, keys::transientAssetMetrics, metric);
}

// The location is stored first because reportSystemEvent reads it back from data_. The flag then
// lets confirmClick through once: two clicks before a confirmation raise the count by 2 but allow
// only one confirmation.
void TEAdImpression::reportClick(double x, double y, double w, double h) const {
  if (!isCheckedOut(__func__)) return;
  data_.set(keys::transientClickLocation,
            TEPLDictionaryCreateMutable({{keys::x, x}, {keys::y, y}, {keys::w, w}, {keys::h, h}}));
  addToCount(data_, keys::transientClickCount, 1);
  data_.set(keys::transientHasUnconfirmedClick, true);
  reportSystemEvent(kTEAdSystemEventType_BannerClicked);
}

void TEAdImpression::confirmClick() const {
  if (!isCheckedOut(__func__)) return;
  if (!data_.flag(keys::transientHasUnconfirmedClick)) {
    TELog(TELogCategory::ServerEvent, "%s: Cannot confirm a click as no unconfirmed click has been reported",
          described());
    return;
  }
  data_.set(keys::transientHasUnconfirmedClick, false);
  reportSystemEvent(kTEAdSystemEventType_VellumLoaded);
  // Not tied to the impression, as performAfter would be: the flush comes even if the impression
  // is returned within the 10 seconds.
  TEDispatchAfterFunction(TEAdServerQueue(), TEAdServerFlushEvents, kFlushDelayAfterClick);
  TEAdDataManager::sharedInstance().fetchClickPixels(*this);
}

void TEAdImpression::reportStoryboardPresentation() const {
  if (isCheckedOut(__func__)) setStoryboardPresented(true);
}

void TEAdImpression::reportStoryboardDismissal() const {
  if (isCheckedOut(__func__)) setStoryboardPresented(false);
}

// A flag that is still set means a presentation with no dismissal after it. Clearing it here, and
// saving that, keeps a further launch from reporting the same one again.
void TEAdImpression::reportStoryboardIfCrashed() const {
  if (!data_.flag(keys::transientStoryboardPresented)) return;
  reportServerError(kTEClientErrorCode_VellumCrashDuringEngagement, nullptr, nullptr);
  setStoryboardPresented(false);
}

void TEAdImpression::setStoryboardPresented(bool isPresented) const {
  data_.set(keys::transientStoryboardPresented, isPresented);
  // The flag has to be saved while the storyboard is up, as a process that dies then gets no later
  // chance to do it.
  triggerSave();
}

void TEAdImpression::requestReward(PLStringRef token, TEDataRequestCallback callback, void* context) const {
  if (!isCheckedOut(__func__)) return;
  const TEDictionary request =
      TEPLDictionaryCreateMutable({{keys::metaData, _makeLogMetaData()}, {keys::rewardToken, token}});
  TEAdDataManager::sharedInstance().requestReward(*this, request, {callback, context});
}

void TEAdImpression::reportRewardResult(PLStringRef metadata, bool redeemed, PLStringRef errorMessage) const {
  if (!isCheckedOut(__func__)) return;
  const TEURL serverURL = requireServerURL("Ad data has no stored server URL; unable to report reward result.");
  if (!serverURL) return;

  const TEDictionary event = TEPLDictionaryCreateMutable({
      {keys::rewardMetadata, metadata},
      {keys::redeemed, redeemed},
      {keys::errorMessage, errorMessage},
      {keys::impressionIdentifierData, ad_.data(keys::impressionIdentifierData)},
  });
  enqueueEvent(serverURL, kTERequestType_RewardsCodeResult, event);
}

// Each public setter passes its own __func__, so that the guard gets the name of the operation the
// host asked for and not setField.
void TEAdImpression::setField(const char* operation, PLStringRef key, const TEBoxed& value) const {
  if (isCheckedOut(operation) && value) data_.set(key, value);
}

void TEAdImpression::setBannerCustomMetadata(PLStringRef metadata) const {
  setField(__func__, keys::transientBannerCustomMetadata, metadata);
}

void TEAdImpression::setImpressionSource(TEImpressionSource source) const {
  setField(__func__, keys::transientImpressionSource, source);
}

void TEAdImpression::setClickSource(TEClickSource source) const {
  setField(__func__, keys::transientClickSource, source);
}

void TEAdImpression::setAdSpace(TEAdSpaceType type) const {
  setField(__func__, keys::ruvoAdSpace, type);
}

void TEAdImpression::setStationBlob(PLDataRef blob) const {
  setField(__func__, keys::ruvoRuvoStationBlob, blob);
}

void TEAdImpression::setTrackBlobs(PLArrayRef blobs) const {
  setField(__func__, keys::ruvoRuvoTrackBlob, blobs);
}

void TEAdImpression::setVisuallyEngaged(bool visuallyEngaged) const {
  setField(__func__, keys::transientVisuallyEngaged, visuallyEngaged);
}

// One check and one merge serve all three fields. The engagement flag goes under the slot's own
// key, so it does not replace what setVisuallyEngaged stored.
void TEAdImpression::setSlotIdentifier(PLStringRef slotIdentifier, int32_t position, bool visuallyEngaged) const {
  if (!isCheckedOut(__func__)) return;
  data_.merge(TEPLDictionaryCreateMutable({
      {keys::ruvoSlotIdentifier, slotIdentifier},
      {keys::ruvoSlotPosition, position},
      {keys::ruvoSlotVisuallyEngaged, visuallyEngaged},
  }));
}

bool TEAdImpression::shouldPreserveListeningTimes() const {
  // False also when the impression is not checked out. The flag is read from the ad itself, not
  // from the impression's entry.
  return isCheckedOut(__func__) && ad_.flag(keys::doesNotResetListeningTime);
}
