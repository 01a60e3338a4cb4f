#pragma once

#include <vector>

#include "foundation/TEScheduledInvocationDispatcher.h"
#include "identity/TEDorranRequest.h"
#include "identity/TEVelmSlotAcquisitionRequest.h"

class TETevraIDRecord;

/// What the store says of an account's velm subscription: whether there is one, whether this device has one of its
/// slots, and the token that proves it to the ad server.
/// A member of a TevraID record, on whose queue it runs.
class TEVelmSubscription {
 public:
  explicit TEVelmSubscription(TETevraIDRecord& record);

  void load(const TEDictionary& stored);
  void save(const TEMutableDictionary& stored) const;

  /// Null while there is none. It may have expired.
  PLDataRef token() const { return token_; }
  PLAbsoluteTime tokenTime() const { return tokenTime_; }
  PLAbsoluteTime tokenExpiration() const;
  bool isFetchingToken() const { return isTokenRequestInFlight_; }

  /// Fetches a token if one is due, and otherwise plans to. It may be called at any time.
  void refreshVelmToken();

  /// Gives the device the benefit of the doubt until the store has answered.
  bool deviceIsVelmEnabled() const;

  void acquireVelmSlot(const TEDictionary& parameters, TEVelmSlotCallback callback, void* context);
  void cancelVelmSlotRequests();
  void accountBecameActive() { slotResponseReceived_ = false; }

 private:
  /// The numbers are stored. Any other counts as WithoutSlot.
  enum class Status : int32_t { Undetermined = -1, NotVelm = 0, WithoutSlot = 1, WithSlot = 2 };

  PLAbsoluteTime tokenRefreshTime(PLAbsoluteTime now) const;
  void requestToken(PLStringRef deviceIdentifier);
  void velmTokenResponseReceived(const TEDorranResponse& response);
  void readStatus(PLDataRef body);

  void processVelmSlotRequests();
  void requestSlot();
  void velmSlotResponseReceived(const TEDorranResponse& response);
  void answerSlotRequests(bool acquired, PLTypeRef dialog = nullptr, PLErrorRef error = nullptr);

  TETevraIDRecord& record_;
  Status status_ = Status::Undetermined;

  TEData token_;
  PLAbsoluteTime tokenTime_ = 0;
  PLAbsoluteTime lastAttemptTime_ = 0;
  bool isTokenRequestInFlight_ = false;
  TEScheduledInvocationDispatcher timer_;

  std::vector<TERef<TEVelmSlotAcquisitionRequest>> pendingSlotRequests_;
  bool isSlotRequestInFlight_ = false;
  bool slotResponseReceived_ = false;  ///< Since the account last became active.
};
