#pragma once

#include "foundation/TEDictionary.h"

class TETevraIDRecord;

/// Tells the ad server what it must know about one TevraID, and remembers what it has told.
/// A member of that identifier's record, on whose queue it runs.
class TETevraIDReporter {
 public:
  explicit TETevraIDReporter(TETevraIDRecord& record) : record_(record) {}

  void load(const TEDictionary& stored);
  void loadPreOrmondData(const TEDictionary& stored);
  void save(const TEMutableDictionary& stored) const;

  // These two may be called at any time: they send only for the current account, and only what is due.
  void sendSegmentData();
  void sendLimitAdTrackingStatus();

  /// Sends the segment data even if it has been sent before.
  void resendSegmentData();

  /// For a new identifier, of which the ad server knows nothing.
  void forgetReports() { sent_ = {}; }

  void subscribeToSegments(const TEArray& segmentIdentifiers, bool resetMembership, PLStringRef appID,
                           PLStringRef appVersion, int32_t runState) const;

 private:
  /// Times are 0 for never.
  struct Sent {
    PLAbsoluteTime segmentDataTime = 0;      ///< The age of the newest data that the server has accepted.
    PLAbsoluteTime segmentTransmitTime = 0;  ///< The last attempt, successful or not.
    PLAbsoluteTime limitAdTrackingTime = 0;
    bool limitAdTrackingStatus = false;
  };

  bool isSegmentUpdateDue() const;
  TEDictionary makeSegmentUpdate() const;
  void segmentDataRequestFinished(bool succeeded, PLStringRef tevraID, PLAbsoluteTime segmentDataTime);

  TETevraIDRecord& record_;
  Sent sent_;
  bool sendsDeviceIdentifier_ = true;
};
