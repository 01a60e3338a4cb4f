// The life of an impression: its references, its two clocks, and the moment at which it counts.
#include "adserver/impression/TEAdImpression.h"

#include <algorithm>

#include "adserver/impression/TEAdDataManager.h"
#include "adserver/impression/TEAdKeys.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

/// In seconds. Keeps a check that missed its moment by a rounding error from spinning.
constexpr double kMinimumRecheckDelay = 0.001;

/// Two keys of an impression that together add up stretches of time.
struct Stopwatch {
  const TEKey& startKey;  ///< Present only while a stretch is open.
  const TEKey& totalKey;  ///< The seconds of the finished stretches.

  // Includes the open stretch without closing it. With a total of 12 and a start 5 seconds ago it
  // gives 17; if the date now lies before the start, it gives 12.
  double read(const TEDictionary& data) const {
    const double settled = data.number(totalKey).value_or(0.0);
    const auto startedAt = data.number(startKey);
    // The date may have been set back meanwhile.
    return startedAt ? settled + std::max(0.0, PLAbsoluteTimeGetCurrent() - *startedAt) : settled;
  }

  // Replaces any earlier start, which would lose the open stretch, so callers first check that
  // none is open.
  void start(const TEMutableDictionary& data) const { data.set(startKey, PLAbsoluteTimeGetCurrent()); }

  // The total must be written first, because read needs the start key to include the open stretch.
  // The total key exists from then on, even for a stretch of no length, and hasPlayed relies on
  // that.
  void stop(const TEMutableDictionary& data) const {
    data.set(totalKey, read(data));
    data.remove(startKey);
  }
};

constexpr Stopwatch kVisibleTime{keys::transientAdShownTimestamp, keys::transientAccumulatedVisibilityTime};
constexpr Stopwatch kPlayedTime{keys::transientPlaybackStartTime, keys::transientPlaybackTime};

}  // namespace

TEAdImpression::TEAdImpression(PLStringRef identifier)
    : TEAdImpression(TEAdData(TEAdDataManager::sharedInstance().adDataForIdentifier(identifier)), identifier) {}

// The base is built first, so the lookup already has its dictionary. `data_` is the ad's own entry
// for this impression, not a copy: what is written to it becomes part of the ad's state.
TEAdImpression::TEAdImpression(const TEAdData& ad, PLStringRef identifier)
    : TEAdData(ad), identifier_(identifier), data_(_checkedOutImpressions().mutableDictionary(identifier)) {}

// A copy without an identifier gives an impression without an ad. Going around the lookup avoids
// its assertion on null.
TEAdImpression TEAdImpression::forClientCopy(const TEDictionary& clientCopy) {
  const PLStringRef identifier = clientCopy.string(keys::privateUniqueIdentifier);
  return identifier ? TEAdImpression(identifier) : TEAdImpression(TEAdData(), nullptr);
}

// A null identifier is a misuse and is logged. An identifier that no longer names anything is only
// answered with false, since a late timer or post may well carry one. The log calls the base's
// shortDescription, because the override calls this method and would recurse without end.
bool TEAdImpression::isCheckedOut(const char* operation) const {
  if (!identifier_) {
    TELog(
        TELogCategory::Internal, "%s: Attempt to call '%s' on an ad that is not checked out to a client.",
        [this] { return TEAdData::shortDescription(); }, [=] { return std::string("TEAdImpression::") + operation; });
  }
  return data_ != nullptr;
}

std::string TEAdImpression::shortDescription() const {
  return isCheckedOut(__func__) ? TEAdData::shortDescription() : "[Invalid Ad Identifier]";
}

// Captures the identifier rather than `this`, which may be gone by then. The impression is looked
// up afresh when the time comes; if it has been returned meanwhile, the operation finds no data
// and does nothing.
void TEAdImpression::performAfter(double seconds, Operation operation) const {
  TEDispatchAfterFunction(
      TEAdServerQueue(), [identifier = TEString(identifier_), operation] { (TEAdImpression(identifier).*operation)(); },
      seconds);
}

void TEAdImpression::incrementReferenceCount() const {
  if (isCheckedOut(__func__)) addToCount(data_, keys::transientReferenceCount, 1);
}

bool TEAdImpression::returnImpression() const {
  if (!isCheckedOut(__func__)) return false;
  // addToCount gives the count from before. A count of 3 becomes 2 and the method stops here; a
  // count of 1 becomes 0 and the impression ends.
  if (addToCount(data_, keys::transientReferenceCount, -1) > 1) return false;

  // Both clocks are closed before the impression is judged for the last time, so that their open
  // stretches count.
  didHideAd();
  cancelPlaybackAndConsiderImpressing();
  // A check that is due may be behind this return in the queue. What has played is judged by its played time.
  if (!hasPlayed()) checkForImpression();
  flushAdEvents();
  // Removal comes after all that may still count or report, since a handle made from the
  // identifier finds nothing from here on. The save follows it, so that the next launch does not
  // find this impression still checked out.
  _checkedOutImpressions().remove(identifier_);
  TEAdDataManager::sharedInstance().unregisterImpression(identifier_);
  triggerSave();
  return true;
}

void TEAdImpression::returnAfterRelaunch() const {
  // A stretch left open by an earlier process has no known end. With a start at 1000 and a
  // relaunch at 5000, closing it now would add 4000 seconds in which nothing was shown. The
  // finished totals are kept and still count.
  data_.remove(kVisibleTime.startKey);
  data_.remove(kPlayedTime.startKey);
  if (returnImpression()) return;

  // Its other references go only at further launches, by when the ad may have expired with what it had to report.
  if (hasPlayed()) cancelPlaybackAndConsiderImpressing();
  flushAdEvents();
}

bool TEAdImpression::isVisible() const {
  return data_.flag(keys::transientIsVisible);
}

// A repeated call is ignored, as it would restart the clock and lose time. The clock must run
// before the check is scheduled, because the check is only worth making while time accrues.
void TEAdImpression::didShowAd() const {
  if (!isCheckedOut(__func__) || isVisible()) return;
  data_.set(keys::transientIsVisible, true);
  kVisibleTime.start(data_);
  _scheduleImpressionCheck();
  if (creativeType() == kTECreativeType_Interstitial) reportSystemEvent(kTEAdSystemEventType_AdInterstitialDidAppear);
  TELog(TELogCategory::ServerEvent, "%s: Ad did become visible", described());
}

// A pending check is not cancelled. If it falls due while the ad is hidden and short of the
// threshold, it is not renewed, and the next didShowAd schedules another.
void TEAdImpression::didHideAd() const {
  if (!isCheckedOut(__func__) || !isVisible()) return;
  data_.set(keys::transientIsVisible, false);
  kVisibleTime.stop(data_);
  if (creativeType() == kTECreativeType_Interstitial) {
    reportSystemEvent(kTEAdSystemEventType_AdInterstitialDidDisappear);
  }
  TELog(TELogCategory::ServerEvent, "%s: Ad did become hidden", described());
}

double TEAdImpression::accumulatedVisibleDuration() const {
  return isCheckedOut(__func__) ? kVisibleTime.read(data_) : 0.0;
}

// Turns negative once the ad has been visible for longer than the threshold: with a threshold of
// 60, it is 15 after 45 visible seconds and -10 after 70.
double TEAdImpression::timeUntilAdCycle() const {
  if (!isCheckedOut(__func__)) return 0.0;
  return ad_.number(keys::bannerNewContentCandidacyThreshold).value_or(0.0) - accumulatedVisibleDuration();
}

double TEAdImpression::_timeUntilImpression() const {
  return impressionThreshold() - accumulatedVisibleDuration();
}

// Earlier stretches count: with a threshold of 10 and 4 seconds already seen, the check comes in
// 6. If the threshold is already reached, the ad impresses at once.
void TEAdImpression::_scheduleImpressionCheck() const {
  if (hasImpressed()) return;
  const double remaining = _timeUntilImpression();
  if (remaining <= 0.0) return impress();
  TELog(TELogCategory::ServerEvent, "%s: Scheduling impression check in %lf seconds.", described(), remaining);
  performAfter(remaining, &TEAdImpression::checkForImpression);
}

// Several checks may be pending after repeated hiding and showing; hasImpressed makes those after
// the first success harmless. If 0.0002 seconds remain, the next check waits 0.001.
void TEAdImpression::checkForImpression() const {
  if (!isCheckedOut(__func__) || hasImpressed()) return;
  const double remaining = _timeUntilImpression();
  if (remaining <= 0.0) return impress();

  // Timers and the date are separate clocks. A check that came a moment early by the date must not be the last.
  if (isVisible() && remaining > 0.0) {
    performAfter(std::max(remaining, kMinimumRecheckDelay), &TEAdImpression::checkForImpression);
  }
}

bool TEAdImpression::isPlaying() const {
  return data_.number(keys::transientPlaybackStartTime).has_value();
}

// True once a stretch of playback has ended, whatever its length. During the first stretch it is
// still false, while isPlaying is true.
bool TEAdImpression::hasPlayed() const {
  return data_.number(keys::transientPlaybackTime).has_value();
}

// Restarting a running clock would throw away the stretch so far, so a second start is only
// logged.
void TEAdImpression::markPlaybackStart() const {
  if (!isCheckedOut(__func__)) return;
  if (isPlaying()) {
    TELog(TELogCategory::PolicyEngine, "Incorrect reporting of started/resumed for %s (was already started/resumed).",
          described());
    return;
  }
  kPlayedTime.start(data_);
}

void TEAdImpression::markPlaybackStopAndAccrueTime(PLDataRef mediaHash) const {
  if (!isCheckedOut(__func__)) return;
  if (!isPlaying()) {
    TELog(TELogCategory::PolicyEngine, "Incorrect reporting of paused/finished for %s (was already paused/finished).",
          described());
    return;
  }
  kPlayedTime.stop(data_);
  // Without a new hash, the one from an earlier stop stays.
  if (mediaHash) data_.set(keys::transientMediaHash, mediaHash);

  // Played time counts only at the return. If the process ends first, the next launch must know of it.
  triggerSave();
}

void TEAdImpression::stopPlaybackIfRunning() const {
  if (isPlaying()) markPlaybackStopAndAccrueTime(nullptr);
}

// Playback must stop first, since impress refuses an ad that is playing. All stretches add up: 20
// and 15 seconds together reach a threshold of 30.
void TEAdImpression::cancelPlaybackAndConsiderImpressing() const {
  if (!isCheckedOut(__func__)) return;
  stopPlaybackIfRunning();
  if (kPlayedTime.read(data_) >= impressionThreshold()) impress();
}

bool TEAdImpression::hasImpressed() const {
  return data_.flag(keys::transientHasImpressed);
}

void TEAdImpression::impress() const {
  if (!isCheckedOut(__func__)) return;
  const TEURL serverURL = requireServerURL("Ad data has no stored server URL; unable to send an impression message.");
  if (!serverURL) return;
  if (hasImpressed()) {
    TELog(TELogCategory::ServerEvent, "%s: Ignoring impression request; ad has already impressed.", described());
    return;
  }
  // The time of the open stretch is not yet in the total, so the event would report too little.
  // returnImpression stops the clock and judges the ad again.
  if (isPlaying()) {
    TELog(TELogCategory::ServerEvent, "%s: Ignoring impression request: playback is in progress.", described());
    return;
  }

  // The flag belongs to this impression and the count to the whole ad. Both are set before the
  // save below, which thus records them together.
  data_.set(keys::transientHasImpressed, true);
  addToCount(ad_, keys::privateConsumedImpressions, 1);
  enqueueEvent(serverURL, kTERequestType_LogImpression, makeImpressionEvent());
  // A launch that found the state from before this would count the impression again.
  saveWithoutDelay();
  // Tracking fetches are not retried, so they come last, once the impression is recorded.
  TEAdDataManager::sharedInstance().fetchTrackingURLs(*this);
}

TEDictionary TEAdImpression::makeImpressionEvent() const {
  const auto playbackTime = data_.number(keys::transientPlaybackTime);
  TEMutableDictionary event = TEPLDictionaryCreateMutable({
      {keys::metaData, _makeLogMetaData()},
      {keys::metric, data_.array(keys::transientAssetMetrics)},
      {keys::mediaContentHash, data_.data(keys::transientMediaHash)},
      {keys::playbackTime, playbackTime},
      {keys::visuallyEngaged, data_.boolean(keys::transientVisuallyEngaged)},
  });
  // An ad may impress by its visible time although it played too briefly. With a threshold of 30,
  // a played time of 5 sets this key; an ad that never played leaves it out.
  if (playbackTime && *playbackTime < impressionThreshold()) event.set(keys::insufficientPlaybackTime, true);
  return event;
}

// Adds what is known of this impression to the base's metadata. It also uses up a sequence number,
// so it is to be called once for each event.
TEMutableDictionary TEAdImpression::_makeLogMetaData() const {
  TEMutableDictionary metaData = TEAdData::_makeLogMetaData();
  metaData.merge(TEPLDictionaryCreateMutable({
      {keys::impressionSequence, count(data_, keys::transientCurrentImpressionSequence)},
      {keys::adSpace, data_.int32(keys::ruvoAdSpace)},
      {keys::ruvoStationBlob, data_.data(keys::ruvoRuvoStationBlob)},
      {keys::ruvoTrackBlob, data_.array(keys::ruvoRuvoTrackBlob)},
      {keys::slotIdentifier, data_.string(keys::ruvoSlotIdentifier)},
      {keys::slotPosition, data_.int32(keys::ruvoSlotPosition)},
      {keys::slotWasVisuallyEngaged, data_.flag(keys::ruvoSlotVisuallyEngaged)},
      {keys::impressionSource, data_.int32(keys::transientImpressionSource)},
      {keys::clickSource, data_.int32(keys::transientClickSource)},
  }));
  // The first click is the expected one: 3 clicks give an overclick count of 2, while 0 or 1 leave
  // the key out.
  if (const PLIndex clicks = count(data_, keys::transientClickCount); clicks > 1) {
    metaData.set(keys::overclickCount, clicks - 1);
  }
  return metaData;
}
