/*
 * Takes a store request from its start to its completion, hopping between queues on the way. The
 * backoff manager holds it until its bag key is free, the request manager then parks or sends it,
 * and perform hands it to the host's callback on the owner's queue. Whatever the outcome, it comes
 * back through the request manager, which posts finish.
 */
#include "identity/TEDorranRequest.h"

#include <TevraCore/TEIdentity.h>

#include "foundation/TECoreConfiguration.h"
#include "identity/TEDorranRequestManager.h"
#include "services/network/TEKeyedBackoffManager.h"
#include "services/network/TEOptimalTransmissionWindow.h"

namespace {

constinit const TEKey TEDorranRequestErrorDomain{"tevrakit.dorran-request"};

}  // namespace

TEError TEDorranRequestCreateError(PLIndex code, PLStringRef description) {
  return TEAdopt(PLErrorCreate(TEDorranRequestErrorDomain, code,
                               TEPLDictionaryCreateMutable({{kPLErrorDescriptionKey, description}})));
}

TEDorranRequest::TEDorranRequest(TEDispatchTarget* owner, PLStringRef bagKey, PLDataRef body, PLDictionaryRef headers,
                                 Completion completion)
    : owner_(owner), bagKey_(bagKey), body_(body), headers_(headers), completion_(std::move(completion)) {}

void TEDorranRequest::start() {
  // The captured reference keeps the request alive while it waits out a backoff. The time-out does
  // not run yet; the manager starts it when it sends the request.
  const auto backoffReleased = [request = TERef<TEDorranRequest>(this)] {
    TEDispatchAsyncMemberCall(TEDorranRequestManager::sharedInstance(), &TEDorranRequestManager::enqueueRequest,
                              request);
  };
  TEDispatchAsyncMemberCall(TEKeyedBackoffManager::sharedInstance(), &TEKeyedBackoffManager::enqueueInvocation,
                            TEPLStringDescription(bagKey_), backoffReleased);
}

void TEDorranRequest::perform() const {
  // The manager checked for a callback before sending, but it may be gone by the time this runs.
  if (const auto callback = TEConfiguration().dorranRequestCallback.get()) {
    TELog(TELogCategory::TevraID, "Making Dorran request for token %d, bag key %@", token(), bagKey_);
    return callback(token(), bagKey_, body_, headers_);
  }

  TELog(TELogCategory::TevraID,
        "Attempting to make a Dorran request for token %d, bag key %@, but no callback is available.", token(),
        bagKey_);
  const TEError error =
      TEDorranRequestCreateError(kTEDorranErrorNoCallback, PLSTR("No Dorran request callback installed."));
  // Goes through the manager rather than straight to finish, so that the in-flight entry is
  // removed and the later time-out finds nothing to end.
  TEDispatchAsyncMemberCall(TEDorranRequestManager::sharedInstance(), &TEDorranRequestManager::finishRequest,
                            TEDorranResponse{.token = token(), .error = error});
}

void TEDorranRequest::finish(const TEDorranResponse& response) const {
  // Reported first, so that a request which the completion starts already meets the new backoff.
  const auto report = response.error ? &TEKeyedBackoffManager::reportFailure : &TEKeyedBackoffManager::reportSuccess;
  // The same key as in start, so that the outcome counts for later requests with this bag key.
  TEDispatchAsyncMemberCall(TEKeyedBackoffManager::sharedInstance(), report, TEPLStringDescription(bagKey_));
  if (!response.error) TEMarkNetworkActivity();
  completion_(response);
}
