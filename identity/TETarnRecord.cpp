/*
 * Keeps one account's ad choice and segment data in step with the store through two kinds of
 * request. Segment requests fetch the store's view, and the answer passes through takeStoreStatus
 * to setLimitAdTrackingEnabled, where the later time stamp wins; POSTs carry a local choice the
 * other way. A POST waits until the store's state is known, and a segment request waits while a
 * POST is under way, whose completion then sends it. Lookups from the host wait for a segment
 * answer, good or bad.
 */
#include "identity/TETarnRecord.h"

#include <algorithm>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEJSON.h"
#include "foundation/TENotifications.h"
#include "identity/TESegmentDataResponse.h"
#include "identity/TETevraIDManager.h"
#include "identity/TETevraIDRecord.h"

namespace {

const char* stateName(bool enabled) {
  return enabled ? "enabled" : "disabled";
}

// JSON allows no leading zeros, so "0", "-5" and "120" pass while "", "-" and "007" do not, and
// tarnAsJSON quotes those.
bool isJSONInteger(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  const bool isAllDigits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  return isAllDigits && (text.size() == 1 || text.front() != '0');
}

/// The store expects a number. Any other account is quoted, so that it cannot change the shape of the request.
TEString tarnAsJSON(PLStringRef tarn) {
  return isJSONInteger(TEPLStringDescription(tarn)) ? TEString(tarn) : TEJSONCreateString(tarn);
}

}  // namespace

bool TEDeviceIsOptedOut() {
  if (const auto callback = TEConfiguration().deviceOptedOutCallback.get()) return callback();
  TELog(TELogCategory::TevraID, "No deviceIsOptedOutCallback installed, assuming false for device limit ad tracking.");
  return false;
}

TETarnRecord::TETarnRecord(PLStringRef tarn) : tarn_(tarn) {}

TETarnRecord::~TETarnRecord() = default;

TEDispatchTarget* TETarnRecord::getParentTarget() const {
  return &TETevraIDManager::sharedInstance();
}

void TETarnRecord::adoptPlaceholderLimitAdTracking(const TETarnRecord* placeholder) {
  TELog(TELogCategory::TevraID, "%@ is the first valid Tarn for this device.", tarn_);
  if (!placeholder || !placeholder->isLimitAdTrackingEnabled_) return;
  TELog(TELogCategory::TevraID,
        "%@ is inheriting the Limit Ad Tracking state of the placeholder (Tarn 0) record. This should only happen for "
        "the first valid login on the device.",
        tarn_);
  isLimitAdTrackingEnabled_ = true;
  // The original time goes along, so a store choice made after the opt-out can still win. Unless
  // it is 0, it also differs from settledTimestamp_, which marks the change as one to POST.
  changeTimestamp_ = placeholder->changeTimestamp_;
}

void TETarnRecord::start() {
  // The POST is tried first: if one goes out, requestSegmentData holds back and the POST's
  // completion asks for the segment data instead.
  postLimitAdTrackingStatus();
  scheduleSegmentRefresh();
}

void TETarnRecord::close() {
  // Set first, since late responses and the refresh timer test it before they do more.
  isClosed_ = true;
  completeOptInStatusLookups();
  // Emptying the map breaks the retain cycle between the account and its TevraID records; the
  // exchanged map keeps each record alive until its velm requests are cancelled.
  for (const auto& [kind, record] : std::exchange(tevraIDRecords_, {})) record->velm().cancelVelmSlotRequests();
}

bool TETarnRecord::isCurrentAccount() const {
  return !isClosed_ && PLEqual(tarn_, TEConfiguration().currentTarn.get());
}

void TETarnRecord::becameActive() {
  TELog(TELogCategory::TevraID, "%@ is now the active account.", tarn_);
  scheduleSegmentRefresh();
  for (const auto& [kind, record] : tevraIDRecords_) record->accountBecameActive();
}

void TETarnRecord::refreshTokens() {
  for (const auto& [kind, record] : tevraIDRecords_) record->refreshTokens();
}

TETevraIDRecord& TETarnRecord::tevraIDRecordForClientType(TEAdServerClientKind kind) {
  if (!hasTevraIDRecordForClientType(kind)) tevraIDRecords_.emplace(kind, TEMake<TETevraIDRecord>(this, kind));
  return *tevraIDRecords_.at(kind);
}

void TETarnRecord::sendToStore(PLStringRef bagKey, PLStringRef json, TEDorranRequest::Completion completion) {
  const TEDictionary headers = TEPLDictionaryCreateMutable({{"Content-Type", "application/json"}});
  TEMake<TEDorranRequest>(this, bagKey, TEPLDataCreate(TEPLStringDescription(json)), headers, std::move(completion))
      ->start();
}

void TETarnRecord::scheduleSegmentRefresh() {
  if (!isCurrentAccount()) return;
  // Stored data counts like a request, so a restart does not ask again early, and a failed request
  // counts from when it was sent. With data at 1000, a request at 1600 and an interval of 3600,
  // the next is due at 5200.
  lastSegmentRequestTime_ = std::max(lastSegmentRequestTime_, segmentDataTime_);
  const PLAbsoluteTime due = lastSegmentRequestTime_ + TEConfiguration().segmentRefreshInterval.get();
  if (due > PLAbsoluteTimeGetCurrent()) return segmentRefreshTimer_.scheduleAt(due);
  requestSegmentData();
}

void TETarnRecord::requestSegmentData() {
  if (isPlaceholder()) return;
  if (isPOSTInFlight_) {
    return TELog(TELogCategory::TevraID,
                 "Deferring segment data request for %@ until Limit Ad Tracking change has been processed.", tarn_);
  }
  if (std::exchange(isSegmentRequestInFlight_, true)) return;

  isSegmentRequestOvertaken_ = false;
  lastSegmentRequestTime_ = PLAbsoluteTimeGetCurrent();
  TEPowerLog("DorranSegmentRequest");
  TELog(TELogCategory::TevraID, "Sending segment data request for %@", tarn_);
  sendToStore(PLSTR("kerrow-get"), TEFormat(R"({"tarn":%@})", tarnAsJSON(tarn_)),
              [this](const TEDorranResponse& response) { segmentResponseReceived(response); });
}

void TETarnRecord::segmentResponseReceived(const TEDorranResponse& response) {
  // Cleared before the body is handled, because takeStoreStatus may ask again and would be refused
  // otherwise.
  isSegmentRequestInFlight_ = false;
  if (isClosed_) return;
  // Queued rather than called, so that it runs after the handling below and counts from the new
  // segmentDataTime_.
  TEDispatchAsyncMemberCall(this, &TETarnRecord::scheduleSegmentRefresh);

  if (response.error) {
    TELog(TELogCategory::TevraID, "Segment response from Dorran for token %d was an error: %@", response.token,
          response.error);
    return completeOptInStatusLookups();
  }
  handleSegmentResponse(response.body);
  // When it has asked again, the next answer serves those who wait.
  if (isSegmentRequestInFlight_) return;
  completeOptInStatusLookups();
  for (const auto& [kind, record] : tevraIDRecords_) record->reporter().sendSegmentData();
}

void TETarnRecord::handleSegmentResponse(PLDataRef body) {
  const auto response = TESegmentDataResponse::parse(body);
  if (!response) return;
  if (response->status == TESegmentDataResponse::kWeakTokenExpired) {
    TELog(TELogCategory::TevraID,
          "The Dorran Weak Token for this user has expired. No action is possible by Tevra, the user must log into "
          "the account.");
    // The earlier segment data and choice stay. With this status no choice is POSTed until
    // storeStatus_ is again opted in or opted out.
    storeStatus_ = kTEOptInStatus_WeakTokenExpired;
    return;
  }
  if (!response->payload) {
    return TELog(TELogCategory::TevraID,
                 "Unexpected error: Dorran sent status of %ld but did not provide segment data for Tarn %@",
                 response->status, tarn_);
  }

  segmentData_ = response->payload;
  segmentDataTime_ = PLAbsoluteTimeGetCurrent();
  TELog(TELogCategory::TevraID, "Updated segment data from Dorran for Tarn %@", tarn_);
  // This comes before takeStoreStatus, which lets the age flag override the status.
  isUnder13_ = response->accountIsU13;
  takeStoreStatus(response->status, response->optOutTimestamp);
  TETevraIDManager::sharedInstance().scheduleSave();
}

void TETarnRecord::takeStoreStatus(int32_t status, double timestamp) {
  // The current time makes this beat an earlier choice, and recording the store as opted out
  // leaves nothing to POST, as both sides then agree.
  if (isUnder13_) {
    storeStatus_ = kTEOptInStatus_OptedOut;
    setLimitAdTrackingEnabled(true, TEUnixTimeNow());
  } else if (isSegmentRequestOvertaken_) {
    // The status may be the one from before the POST, with which the user's next choice would seem to agree.
    notifyIfDeviceDisagrees();
    // After a failed POST only a later answer can tell whether it arrived.
    if (storeStatus_ == kTEOptInStatus_Unrecognized) requestSegmentData();
  } else if (status == TESegmentDataResponse::kOptedOut) {
    // Set before the call below, which ends in postLimitAdTrackingStatus and there compares the
    // store's state with ours.
    storeStatus_ = kTEOptInStatus_OptedOut;
    setLimitAdTrackingEnabled(true, timestamp);
  } else if (status == TESegmentDataResponse::kOptedIn) {
    storeStatus_ = kTEOptInStatus_OptedIn;
    // A later choice made elsewhere wins even over one of ours that the store has not heard of yet.
    setLimitAdTrackingEnabled(false, timestamp);
  } else {
    TELog(TELogCategory::TevraID, "Unrecognized status in Dorran response.");
    storeStatus_ = kTEOptInStatus_Unrecognized;
  }
}

// With tracking limited locally at 200, an opt-in from the store at 150 is ignored, and the
// closing POST can then send our opt-out with 200; an opt-in at 250 is applied. Equal times keep
// the present state. When the state already matches, its old time stamp stays.
void TETarnRecord::setLimitAdTrackingEnabled(bool enabled, double timestamp) {
  if (enabled == isLimitAdTrackingEnabled_) {
    TELog(TELogCategory::TevraID, "No change in Limit Ad Tracking status for Tarn %@: Limit Ad Tracking is %s.", tarn_,
          stateName(enabled));
  } else if (timestamp > changeTimestamp_) {
    applyLimitAdTracking(enabled, timestamp);
  } else {
    TELog(TELogCategory::TevraID,
          "Ignoring Limit Ad Tracking status change to '%s' because the last known timestamp %f is more recent than "
          "timestamp associated with this change %f.",
          stateName(enabled), changeTimestamp_, timestamp);
  }
  notifyIfDeviceDisagrees();
  postLimitAdTrackingStatus();
}

void TETarnRecord::applyLimitAdTracking(bool enabled, double timestamp) {
  isLimitAdTrackingEnabled_ = enabled;
  changeTimestamp_ = timestamp;
  for (const auto& [kind, record] : tevraIDRecords_) {
    // The ad server hears of an opt-out under the identifier it knows, before that is replaced.
    record->reporter().sendLimitAdTrackingStatus();
    if (enabled) {
      record->createTevraID();
    } else {
      record->reporter().resendSegmentData();
    }
  }
  TETevraIDManager::sharedInstance().scheduleSave();
}

// Reports a mismatch just for the current account, and when the host can answer for the device.
// The status it posts is inverted: true means opted in.
void TETarnRecord::notifyIfDeviceDisagrees() const {
  if (!TEConfiguration().deviceOptedOutCallback.get() || TEDeviceIsOptedOut() == isLimitAdTrackingEnabled_ ||
      !isCurrentAccount()) {
    return;
  }
  TEPostLocalNotification(
      kTETevraID_OptInStatusDidChangeNotification,
      TEPLDictionaryCreateMutable({{kTETevraID_OptInStatusDidChange_TarnKey, tarn_},
                                   {kTETevraID_OptInStatusDidChange_OptInStatusKey, !isLimitAdTrackingEnabled_}}));
}

void TETarnRecord::postLimitAdTrackingStatus() {
  // While the store's state is unknown the change waits for the segment response that tells it.
  const bool isStoreStatusKnown = storeStatus_ == kTEOptInStatus_OptedOut || storeStatus_ == kTEOptInStatus_OptedIn;
  if (isClosed_ || isPOSTInFlight_ || isChangeSettled() || !isStoreStatusKnown) return;

  const bool enabled = isLimitAdTrackingEnabled_;
  // Both sides agree already, so the choice counts as settled without a request.
  if (enabled == (storeStatus_ == kTEOptInStatus_OptedOut)) {
    settledTimestamp_ = changeTimestamp_;
    return;
  }

  isPOSTInFlight_ = true;
  TELog(TELogCategory::TevraID, "POSTing updated Limit Ad Tracking status of %s for Tarn %@", stateName(enabled),
        tarn_);
  // The choice and its time are captured at sending, because the user may choose again before the
  // answer.
  sendToStore(enabled ? PLSTR("kerrow-opt-out") : PLSTR("kerrow-opt-in"),
              TEFormat(R"({"tarn":%@,"oo-timestamp":%f})", tarnAsJSON(tarn_), changeTimestamp_),
              [this, enabled, timestamp = changeTimestamp_](const TEDorranResponse& response) {
                limitAdTrackingPOSTCompleted(!response.error, enabled, timestamp);
              });
}

void TETarnRecord::limitAdTrackingPOSTCompleted(bool succeeded, bool postedEnabled, double postedTimestamp) {
  isPOSTInFlight_ = false;
  if (isClosed_) return;
  if (succeeded) {
    // This settles the posted choice, not the present one. If an opt-out at 100 was POSTed and the
    // user opted in at 200 meanwhile, 100 is settled, 200 is not, and the call below POSTs the
    // opt-in.
    settledTimestamp_ = postedTimestamp;
    setStoreStatusAfterPOST(postedEnabled ? kTEOptInStatus_OptedOut : kTEOptInStatus_OptedIn);
  } else if (postedEnabled != isLimitAdTrackingEnabled_) {
    // It may have arrived all the same, so only the store can say whether it must be undone.
    setStoreStatusAfterPOST(kTEOptInStatus_Unrecognized);
  }
  postLimitAdTrackingStatus();
  TELog(TELogCategory::TevraID, "Forcing segment refresh after Limit Ad Tracking POST.");
  requestSegmentData();
}

void TETarnRecord::setStoreStatusAfterPOST(TEOptInStatus status) {
  storeStatus_ = status;
  // requestSegmentData sends nothing during a POST, so a segment request still under way left
  // before it, and its answer may hold the old status.
  isSegmentRequestOvertaken_ = isSegmentRequestInFlight_;
  TETevraIDManager::sharedInstance().scheduleSave();
}

void TETarnRecord::lookUpOptInStatus(TEOptInStatusCallback callback, void* context) {
  const auto lookup = TEMake<TEOptInStatusLookupRequest>(tarn_, callback, context);
  if (isPlaceholder()) {
    const bool isOptedOut = isLimitAdTrackingEnabled_ || TEDeviceIsOptedOut();
    return lookup->callHost(isOptedOut ? kTEOptInStatus_OptedOut : kTEOptInStatus_OptedIn);
  }
  TELog(TELogCategory::TevraID, "Forcing segment data refresh by external client request.");
  // If a request is under way or must wait for a POST, requestSegmentData sends none now, and this
  // lookup is served by that answer or by the one after the POST.
  pendingLookups_.push_back(lookup);
  requestSegmentData();
}

TEOptInStatus TETarnRecord::optInStatus() const {
  // The age comes first because takeStoreStatus records such an account as opted out.
  if (isUnder13_) return kTEOptInStatus_Under13;
  if (storeStatus_ == kTEOptInStatus_Unrecognized || storeStatus_ == kTEOptInStatus_WeakTokenExpired) {
    return storeStatus_;
  }
  // This is our own choice, not the store's, so one still waiting to be POSTed counts at once.
  return isLimitAdTrackingEnabled_ ? kTEOptInStatus_OptedOut : kTEOptInStatus_OptedIn;
}

void TETarnRecord::completeOptInStatusLookups() {
  for (const auto& lookup : std::exchange(pendingLookups_, {})) lookup->answer(optInStatus());
}
