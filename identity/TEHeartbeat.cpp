/*
 * Obtains, renews and hands out the heartbeat token of one account record. refreshHeartbeat is the
 * centre: it returns at once, sets the timer for later, has a Velm token fetched first or sends a
 * request. A response ends in storeToken or requestFailed, and a refresh posted alongside plans
 * the next step from the state they leave. At most one request is in flight, and a heartbeat
 * counts as current only for the Velm token it was requested with.
 */
#include "identity/TEHeartbeat.h"

#include <algorithm>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEErrors.h"
#include "identity/TETevraIDManager.h"
#include "identity/TETevraIDRecord.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEBackoffRecordManager.h"
#include "services/network/TEOptimalTransmissionWindow.h"

namespace {

// In seconds.
constexpr double kRefreshMargin = 60.0;
constexpr double kMinimumAgeForEarlyRefresh = 180.0;
constexpr double kMinimumInterval = 30.0;

// The first two failures in a row are retried without asking the server backoff; from the third on
// it counts.
constexpr int32_t kFailuresWithoutBackoff = 2;

// These names are also the keys in stored records, so a renamed one would no longer find the
// values saved before.
constinit const TEKey kTokenKey{"kTETevraIDRecord_HeartbeatTokenKey"};
constinit const TEKey kExpirationKey{"kTETevraIDRecord_HeartbeatExpirationKey"};
constinit const TEKey kListeningTimeKey{"kTETevraIDRecord_AccumulatedListeningTimeKey"};

constinit const TEKey kTEAdServerHeartbeatTokenChangedNotification{"kTEAdServerHeartbeatTokenChangedNotification"};

double lifetime() {
  return TEConfiguration().heartbeatLifetime.get();
}

TEError createError(PLIndex code) {
  return TEPLCreateError(TEErrorDomain, code, PLSTR("Heartbeat has not yet been retrieved from the server."));
}

}  // namespace

TEHeartbeat::TEHeartbeat(TETevraIDRecord& record)
    : record_(record), timer_(&record, &TETevraIDRecord::refreshHeartbeat) {
  timer_.setLogCategoryAndName(TELogCategory::Heartbeat, "Heartbeat Token");
}

void TEHeartbeat::load(const TEDictionary& stored) {
  listeningTime_ = stored.number(kListeningTimeKey).value_or(0.0);

  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  expiration_ = stored.number(kExpirationKey).value_or(0.0);
  // Rejects an expired token, and also one that claims more than a full lifetime from now, as
  // after the clock was set back. With a lifetime of 600 at time 1000, an expiration of 1600 is
  // accepted, 1601 and 1000 are not.
  if (expiration_ <= now + lifetime() && now < expiration_) token_ = stored.data(kTokenKey);
}

void TEHeartbeat::save(const TEMutableDictionary& stored) const {
  stored.set(kListeningTimeKey, listeningTime_);
  // Listening time is kept even without a token, because it adds up until the next request reports
  // it.
  if (!token_) return;
  stored.set(kTokenKey, token_);
  stored.set(kExpirationKey, expiration_);
}

TEHeartbeatToken TEHeartbeat::copyHeartbeatToken() {
  refreshHeartbeat();
  if (token_ && PLAbsoluteTimeGetCurrent() > expiration_) {
    token_ = nullptr;
    lastError_ = createError(kTEErrorHeartbeatExpired);
  }
  if (token_) return {.token = token_, .expiration = expiration_};
  return {.error = lastError_ ? lastError_ : createError(kTEErrorHeartbeatNotRetrieved)};
}

void TEHeartbeat::refreshHeartbeat() {
  // The Velm check comes last because it can start a Velm refresh, which must not happen when no
  // heartbeat is needed or one is already on its way.
  if (!record_.needsTokens() || isRequestInFlight_ || !hasUsableVelmToken()) return;

  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  const bool isWindowOpen = TEIsInOptimalTransmissionWindow();
  const char* const reason = reasonToRefresh(now);
  if (reason) TELog(TELogCategory::Heartbeat, reason);

  const bool isWanted = reason || (isWindowOpen && tokenTime_ + kMinimumAgeForEarlyRefresh < now);
  // With a token from 1000 that expires at 1600, no failures and the window closed, a call at 1100
  // finds no reason, so the timer is set for 1540. At 1540 reasonToRefresh reports the margin and
  // the request goes out.
  const PLAbsoluteTime due = std::max(earliestAttempt(now), isWanted ? now : expiration_ - kRefreshMargin);
  if (due > now) return timer_.scheduleAt(due);

  TEPowerLog("HeartbeatRequest", "batchedWithClient", isWindowOpen, "heartbeatExpirationTime",
             reason ? std::optional(expiration_) : std::nullopt);
  TELog(TELogCategory::Heartbeat,
        reason ? "Heartbeat refresh required."
               : "Requesting early heartbeat refresh because optimal network transmission window opened.");
  requestToken();
}

/// If not, one is on its way or planned, and its arrival refreshes the heartbeat.
bool TEHeartbeat::hasUsableVelmToken() {
  TEVelmSubscription& velm = record_.velm();
  if (velm.token()) {
    if (velm.isFetchingToken()) return false;
    if (PLAbsoluteTimeGetCurrent() > velm.tokenExpiration()) {
      TELog(TELogCategory::Heartbeat, "Unable to refresh heartbeat token: Velm token has expired.");
    } else if (velm.tokenExpiration() < tokenTime_ + lifetime()) {
      // A new heartbeat cannot outlast the Velm token. If the last heartbeat came at 1000 with a
      // lifetime of 600, a Velm token ending at 1500 is replaced first.
      TELog(TELogCategory::Heartbeat, "Unable to refresh heartbeat token: Velm token requires refresh first.");
    } else {
      return true;
    }
  }
  velm.refreshVelmToken();
  return false;
}

bool TEHeartbeat::isForCurrentVelmToken() const {
  return velmTokenTime_ == record_.velm().tokenTime();
}

const char* TEHeartbeat::reasonToRefresh(PLAbsoluteTime now) const {
  if (!token_) return "Refresh required: No current heartbeat token.";
  if (!isForCurrentVelmToken()) return "Refresh required: Velm token has changed.";
  if (now >= expiration_ - kRefreshMargin) return "Refresh required: Heartbeat has expired.";
  return nullptr;
}

PLAbsoluteTime TEHeartbeat::earliestAttempt(PLAbsoluteTime now) const {
  const double backoff = consecutiveFailures_ > kFailuresWithoutBackoff ? TEServerBackoffRemainingTime(nullptr) : 0.0;
  // With a lifetime within the refresh margin, every token is due as soon as it arrives.
  return std::max(now + backoff, isForCurrentVelmToken() ? tokenTime_ + kMinimumInterval : now);
}

void TEHeartbeat::requestToken() {
  const TEVelmSubscription& velm = record_.velm();
  TELog(TELogCategory::Heartbeat, "Requesting a heartbeat for %@.", record_.account().tarn());
  // Reading the listening time also resets it, so what accumulates from here on belongs to the
  // next request.
  const TEDictionary contents =
      TEPLDictionaryCreateMutable({{keys::TevraID, record_.tevraIDData()},
                                   {keys::velmToken, velm.token()},
                                   {keys::deviceIsVelmEnabled, velm.deviceIsVelmEnabled()},
                                   {keys::listeningTimeSinceLastHeartbeat, std::exchange(listeningTime_, 0.0)}});
  // Remembers which Velm token was sent. If another arrives meanwhile, the times differ and
  // reasonToRefresh asks for a new heartbeat.
  const auto completion = [this, velmTokenTime = velm.tokenTime()](const TEServerRequest& request) {
    heartbeatResponseReceived(request, velmTokenTime);
  };
  // The completion must run after this assignment, or the flag it cleared would be set again.
  isRequestInFlight_ = record_.sendServerRequest(kTERequestType_HeartbeatToken, contents, completion);
}

void TEHeartbeat::heartbeatResponseReceived(const TEServerRequest& request, PLAbsoluteTime velmTokenTime) {
  TEDispatchAsyncMemberCall(record_, &TETevraIDRecord::refreshHeartbeat);
  isRequestInFlight_ = false;
  const PLDataRef token = request.responseDictionary().data(keys::heartbeatToken);
  if (!token) return requestFailed(request);
  storeToken(token, velmTokenTime);
}

void TEHeartbeat::requestFailed(const TEServerRequest& request) {
  if (request.responseDictionary()) {
    TELog(TELogCategory::Heartbeat,
          "Server returned empty heartbeat response. This is a critical failure and likely indicates a misconfigured "
          "server. Full response: %@",
          request.responseDictionary());
  } else {
    TELog(TELogCategory::Heartbeat, "Heartbeat request failed and will be retried.");
    lastError_ = request.error();
    if (TEIsBadHTTPStatusError(lastError_)) {
      TELog(TELogCategory::Internal,
            "A server failure is preventing heartbeat retrieval. Please file a grevel with 'Tevra Server / New Bugs' "
            "and note that a request to '%@' resulted in: %@",
            request.extendedServerURL(), lastError_);
    }
  }
  // Both kinds of failure count. The old token stays, and copyHeartbeatToken hands it out until it
  // expires.
  ++consecutiveFailures_;
  TEServerBackoffRecordError(request.serverURL());
}

void TEHeartbeat::storeToken(PLDataRef token, PLAbsoluteTime velmTokenTime) {
  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  const PLAbsoluteTime velmExpiration = record_.velm().tokenExpiration();
  token_ = token;
  tokenTime_ = now;
  expiration_ = std::min(velmExpiration, now + lifetime());
  velmTokenTime_ = velmTokenTime;
  consecutiveFailures_ = 0;

  TELog(
      TELogCategory::Heartbeat,
      "Received a heartbeat. Its lifetime is %0.0lfs and the velm token expires in %0.0lfs, so it expires in %0.0lfs.",
      lifetime(), velmExpiration - now, expiration_ - now);
  TETevraIDManager::sharedInstance().scheduleSave();
  // Announced last, so that a listener who asks for the token finds the new one.
  TEPostLocalNotification(kTEAdServerHeartbeatTokenChangedNotification);
}
