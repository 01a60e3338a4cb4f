/*
 * Moves store requests through two maps keyed by token: parked until they can be sent, then in
 * flight until they have an outcome. A token in the in-flight map means that the outcome is still
 * open, and finishRequest takes it out, so the first of the host's answer, the time-out and a
 * missing callback wins.
 */
#include "identity/TEDorranRequestManager.h"

#include <TevraCore/TEIdentity.h>

#include "foundation/TECoreConfiguration.h"

void TEDorranRequestManager::enqueueRequest(TEDorranRequest* request) {
  // Parked first, so that it cannot overtake those which a flush is about to send.
  parkedRequests_[request->token()] = request;
  flushParkedRequests();
}

void TEDorranRequestManager::flushParkedRequests() {
  if (!canSendRequests()) return;
  // The exchange empties the map first and holds the references during the loop. A std::map goes
  // by ascending key, so requests 5 and 3 are sent as 3, then 5.
  for (const auto& [token, request] : std::exchange(parkedRequests_, {})) sendRequest(request);
}

bool TEDorranRequestManager::canSendRequests() {
  return TEConfiguration().currentTarn.get() && TEConfiguration().dorranRequestCallback.get();
}

void TEDorranRequestManager::sendRequest(TEDorranRequest* request) {
  inFlightRequests_[request->token()] = request;
  // Nothing here cancels this timer. After an answer at 2 seconds it still fires at 60, and
  // finishRequest then finds no entry.
  TEDispatchAfterMemberCall(this, &TEDorranRequestManager::requestTimedOut, TEDorranRequest::kTimeout, request->token(),
                            request->bagKey());
  TEDispatchAsyncMemberCall(request, &TEDorranRequest::perform);
}

void TEDorranRequestManager::requestCompleted(int32_t token, PLDataRef body, PLDictionaryRef headers,
                                              PLStringRef errorDescription) {
  const TEError error =
      errorDescription ? TEDorranRequestCreateError(kTEDorranErrorReportedByHost, errorDescription) : nullptr;
  if (finishRequest({.token = token, .body = body, .headers = headers, .error = error})) return;
  TELog(TELogCategory::TevraID,
        "Received a response to Dorran request %d, but the request has already timed out; this response will be "
        "ignored.",
        token);
}

void TEDorranRequestManager::requestTimedOut(int32_t token, PLStringRef bagKey) {
  const TEString description =
      TEFormat("Dorran request %d for bag key %@ timed out after %0.1lfs.", token, bagKey, TEDorranRequest::kTimeout);
  finishRequest({.token = token, .error = TEDorranRequestCreateError(kTEDorranErrorTimedOut, description)});
}

bool TEDorranRequestManager::finishRequest(const TEDorranResponse& response) {
  const auto inFlight = inFlightRequests_.extract(response.token);
  // Posted to the request, so that its completion runs on the owner's queue and not on the
  // manager's.
  if (inFlight) TEDispatchAsyncMemberCall(inFlight.mapped(), &TEDorranRequest::finish, response);
  return !inFlight.empty();
}
