#pragma once

#include <map>
#include <vector>

#include "foundation/TEScheduledInvocationDispatcher.h"
#include "identity/TEAdServerClientKind.h"
#include "identity/TEDorranRequest.h"
#include "identity/TEOptInStatusLookupRequest.h"

class TETevraIDRecord;

/// The account that stands for nobody being signed in. It never talks to the store.
inline constinit const TEKey kTEPlaceholderTarn{"0"};

/// The device's own Limit Ad Tracking setting, which this asks the host for.
bool TEDeviceIsOptedOut();

/// One store account: its TevraIDs, its segment data and its Limit Ad Tracking state, kept in step with the store.
///
/// Everything runs on the TevraID manager's queue. The account and its TevraID records retain each other, so that
/// work still under way always finds both; the manager ends that with `close`.
class TETarnRecord final : public TESubordinateDispatchTarget {
 public:
  explicit TETarnRecord(PLStringRef tarn);

  /// From the result of `serialize`. Throws std::runtime_error when that is damaged.
  TETarnRecord(PLStringRef tarn, const TEDictionary& stored);

  /// From the two entries of a version 2 blob, of which the second may be null.
  TETarnRecord(PLStringRef tarn, const TEDictionary& thirdParty, const TEDictionary& firstParty);

  TEDispatchTarget* getParentTarget() const override;
  TEDictionary serialize() const;

  /// For the device's first real account: takes over an opt-out made before signing in. `placeholder` may be null.
  void adoptPlaceholderLimitAdTracking(const TETarnRecord* placeholder);

  /// Takes up whatever is due with the store.
  void start();

  /// Answers all who wait and lets go of the TevraID records. A closed account starts nothing and is never current.
  void close();

  PLStringRef tarn() const { return tarn_; }
  bool isPlaceholder() const { return PLEqual(tarn_, kTEPlaceholderTarn); }
  bool isCurrentAccount() const;
  void becameActive();
  void refreshTokens();

  bool hasTevraIDRecordForClientType(TEAdServerClientKind kind) const { return tevraIDRecords_.contains(kind); }

  /// Creates it when it is missing.
  TETevraIDRecord& tevraIDRecordForClientType(TEAdServerClientKind kind);

  /// JSON text; null, and the time 0, until the store has sent some.
  PLStringRef segmentData() const { return segmentData_; }
  PLAbsoluteTime segmentDataTime() const { return segmentDataTime_; }
  bool isWaitingForStore() const { return isSegmentRequestInFlight_ || isPOSTInFlight_; }

  bool isLimitAdTrackingEnabled() const { return isLimitAdTrackingEnabled_; }
  double limitAdTrackingTimestamp() const { return changeTimestamp_; }

  /// The later choice wins. `timestamp` is in Unix time.
  void setLimitAdTrackingEnabled(bool enabled, double timestamp);

  void lookUpOptInStatus(TEOptInStatusCallback callback, void* context);

 private:
  ~TETarnRecord() override;

  void loadTevraIDRecords(const TEDictionary& stored);
  void loadTevraIDRecord(TEAdServerClientKind kind, const TEDictionary& stored);

  void sendToStore(PLStringRef bagKey, PLStringRef json, TEDorranRequest::Completion completion);

  void scheduleSegmentRefresh();
  void requestSegmentData();
  void segmentResponseReceived(const TEDorranResponse& response);
  void handleSegmentResponse(PLDataRef body);
  void takeStoreStatus(int32_t status, double timestamp);

  void applyLimitAdTracking(bool enabled, double timestamp);
  void notifyIfDeviceDisagrees() const;
  bool isChangeSettled() const { return settledTimestamp_ == changeTimestamp_; }
  void postLimitAdTrackingStatus();
  void limitAdTrackingPOSTCompleted(bool succeeded, bool postedEnabled, double postedTimestamp);
  void setStoreStatusAfterPOST(TEOptInStatus status);

  TEOptInStatus optInStatus() const;
  void completeOptInStatusLookups();

  const TEString tarn_;
  bool isClosed_ = false;
  bool isUnder13_ = false;
  std::map<TEAdServerClientKind, TERef<TETevraIDRecord>> tevraIDRecords_;

  TEString segmentData_;
  PLAbsoluteTime segmentDataTime_ = 0;
  PLAbsoluteTime lastSegmentRequestTime_ = 0;
  bool isSegmentRequestInFlight_ = false;
  bool isSegmentRequestOvertaken_ = false;  ///< A POST has changed `storeStatus_` since the request was sent.
  TEScheduledInvocationDispatcher segmentRefreshTimer_{this, &TETarnRecord::scheduleSegmentRefresh};

  bool isLimitAdTrackingEnabled_ = false;
  double changeTimestamp_ = 0;   ///< When that was chosen, in Unix time.
  double settledTimestamp_ = 0;  ///< The time stamp of the last choice that the store is known to agree with.
  TEOptInStatus storeStatus_ = kTEOptInStatus_Unrecognized;
  bool isPOSTInFlight_ = false;

  std::vector<TERef<TEOptInStatusLookupRequest>> pendingLookups_;
};
