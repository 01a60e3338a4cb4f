#pragma once

#include <TevraPlatform/PLTime.h>

/// The one rule of all backoff: the seconds that are left to wait after `failureCount` failures, at least one, of
/// which the last was at `lastFailureTime`. The wait is the configured gain, doubled for each of the next three.
double TEBackoffRemainingTime(int32_t failureCount, PLAbsoluteTime lastFailureTime);

/// How the exchanges with one endpoint have gone of late.
class TEAdServerBackoffRecord {
 public:
  /// In seconds; 0 when it is not in backoff.
  double remainingBackoff() const;
  bool isInBackoff() const { return remainingBackoff() > 0; }

  /// Whether the last exchange succeeded, less than two seconds ago.
  bool hadRecentSuccess() const;

  /// A failure during a backoff starts the same wait again; a later one lengthens it.
  void recordFailure();
  void recordSuccess();

 private:
  PLAbsoluteTime lastResponseTime_ = 0;
  int32_t failureCount_ = 0;
};
