#pragma once

#include <TevraCore/TEAdReports.h>

#include "adserver/impression/TEAdData.h"

/// One checked-out impression of an ad: how long it was seen and played, whether it has counted, and what is
/// reported about it. A handle like TEAdData, made for one operation on the ad server's queue.
///
/// When the identifier names nothing, as it does after the last return, every operation does nothing.
/// It borrows the identifier. Other platform objects are kept as they are, so they must not change afterwards.
class TEAdImpression final : public TEAdData {
 public:
  explicit TEAdImpression(PLStringRef identifier);

  /// For an impression of an earlier launch, which TEAdDataManager does not know.
  TEAdImpression(const TEAdData& ad, PLStringRef identifier);

  /// The impression that a copy from `checkOutImpression` names.
  static TEAdImpression forClientCopy(const TEDictionary& clientCopy);

  void incrementReferenceCount() const;

  /// Gives back one reference. True when that was the last: the impression is gone, and the cache must be told.
  bool returnImpression() const;

  /// The same for an impression of an earlier launch. If it was visible or playing then, that stretch does not count.
  void returnAfterRelaunch() const;

  void didShowAd() const;
  void didHideAd() const;
  double accumulatedVisibleDuration() const;
  double timeUntilAdCycle() const;

  void markPlaybackStart() const;
  void markPlaybackStopAndAccrueTime(PLDataRef mediaHash) const;
  void stopPlaybackIfRunning() const;
  void cancelPlaybackAndConsiderImpressing() const;

  /// Counts the impression, unless it has counted already or is playing.
  void impress() const;

  void reportAdEvent(PLStringRef context, TEDeviceOrientation orientation) const;
  void flushAdEvents() const;
  void reportSystemEvent(TELogSysEventRequest_AdSystemEventType type) const;
  void reportContentError(TELogAdContentErrorRequest_ContentErrorType type, int32_t lineNumber, PLStringRef message,
                          PLStringRef url, PLArrayRef list) const;
  void reportAssetMetric(PLStringRef url, double seconds) const;

  void reportClick(double x, double y, double w, double h) const;
  void confirmClick() const;

  void reportStoryboardPresentation() const;
  void reportStoryboardDismissal() const;

  /// For an impression of an earlier launch: a storyboard that is still presented was never dismissed.
  void reportStoryboardIfCrashed() const;

  void requestReward(PLStringRef token, TEDataRequestCallback callback, void* context) const;
  void reportRewardResult(PLStringRef metadata, bool redeemed, PLStringRef errorMessage) const;

  // These reach the server with later events. Null leaves the earlier value.
  void setBannerCustomMetadata(PLStringRef metadata) const;
  void setImpressionSource(TEImpressionSource source) const;
  void setClickSource(TEClickSource source) const;
  void setAdSpace(TEAdSpaceType type) const;
  void setStationBlob(PLDataRef blob) const;
  void setTrackBlobs(PLArrayRef blobs) const;
  void setSlotIdentifier(PLStringRef slotIdentifier, int32_t position, bool visuallyEngaged) const;
  void setVisuallyEngaged(bool visuallyEngaged) const;

  bool shouldPreserveListeningTimes() const;

  std::string shortDescription() const override;

 private:
  using Operation = void (TEAdImpression::*)() const;

  TEMutableDictionary _makeLogMetaData() const override;

  /// The guard with which each operation begins.
  bool isCheckedOut(const char* operation) const;

  /// Runs `operation` later, if the impression is still checked out then.
  void performAfter(double seconds, Operation operation) const;

  bool isVisible() const;
  bool isPlaying() const;
  bool hasPlayed() const;
  bool hasImpressed() const;

  double _timeUntilImpression() const;
  void _scheduleImpressionCheck() const;
  void checkForImpression() const;
  TEDictionary makeImpressionEvent() const;

  void setStoryboardPresented(bool isPresented) const;
  void setField(const char* operation, PLStringRef key, const TEBoxed& value) const;

  PLStringRef identifier_;    ///< Retaining it would contend with the host, which does so for every report.
  TEMutableDictionary data_;  ///< The impression's own entry in the ad; null when it is not checked out.
};
