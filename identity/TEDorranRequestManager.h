#pragma once

#include <map>

#include "foundation/TEDispatch.h"
#include "identity/TEDorranRequest.h"

/// Parks store requests until the host has set an account and a callback, and decides each one's outcome: the
/// host's answer or the time-out, whichever comes first.
/// Everything runs on the manager's serial queue: post the members with TEDispatchAsyncMemberCall.
class TEDorranRequestManager final : public TESingleton<TEDorranRequestManager>, public TESerialDispatchTarget {
 public:
  void enqueueRequest(TEDorranRequest* request);
  void flushParkedRequests();

  /// The host's answer, which is a failure when it has an `errorDescription`.
  void requestCompleted(int32_t token, PLDataRef body, PLDictionaryRef headers, PLStringRef errorDescription);

  /// Gives a request its outcome. False when it is not in flight.
  bool finishRequest(const TEDorranResponse& response);

 private:
  friend TESingleton;

  TEDorranRequestManager() : TESerialDispatchTarget("tevrakit.dorran-request-manager") {}

  static bool canSendRequests();
  void sendRequest(TEDorranRequest* request);
  void requestTimedOut(int32_t token, PLStringRef bagKey);

  std::map<int32_t, TERef<TEDorranRequest>> parkedRequests_;
  std::map<int32_t, TERef<TEDorranRequest>> inFlightRequests_;
};

/// Call it whenever the account or the callback has been set. Any thread; returns at once.
inline void TEDorranRequestManager_FlushParkedRequests() {
  TEDispatchAsyncMemberCall(TEDorranRequestManager::sharedInstance(), &TEDorranRequestManager::flushParkedRequests);
}
