#pragma once

#include "foundation/TEScheduledInvocationDispatcher.h"
#include "identity/TEHeartbeatToken.h"

class TEServerRequest;
class TETevraIDRecord;

/// Keeps the heartbeat token fresh, which the ad server issues in exchange for the velm token and the time listened.
/// A member of a TevraID record, on whose queue it runs.
class TEHeartbeat {
 public:
  explicit TEHeartbeat(TETevraIDRecord& record);

  void load(const TEDictionary& stored);
  void save(const TEMutableDictionary& stored) const;

  void addListeningTime(double seconds) { listeningTime_ += seconds; }

  /// Fetches a token if one is due, and otherwise plans to. It may be called at any time.
  void refreshHeartbeat();

  /// Never gives a token that has expired.
  TEHeartbeatToken copyHeartbeatToken();

 private:
  bool hasUsableVelmToken();
  bool isForCurrentVelmToken() const;

  /// Null while the token will do.
  const char* reasonToRefresh(PLAbsoluteTime now) const;
  PLAbsoluteTime earliestAttempt(PLAbsoluteTime now) const;

  void requestToken();
  void heartbeatResponseReceived(const TEServerRequest& request, PLAbsoluteTime velmTokenTime);
  void requestFailed(const TEServerRequest& request);
  void storeToken(PLDataRef token, PLAbsoluteTime velmTokenTime);

  TETevraIDRecord& record_;
  TEScheduledInvocationDispatcher timer_;
  bool isRequestInFlight_ = false;
  double listeningTime_ = 0;  ///< In seconds, since the last request.

  TEData token_;
  PLAbsoluteTime tokenTime_ = 0;
  PLAbsoluteTime expiration_ = 0;
  PLAbsoluteTime velmTokenTime_ = 0;  ///< Names the velm token for which the token was issued.

  TEError lastError_;
  int32_t consecutiveFailures_ = 0;
};
