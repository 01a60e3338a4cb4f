#include "identity/TEVelmSubscription.h"

#include <algorithm>
#include <cmath>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEErrors.h"
#include "foundation/TEPropertyList.h"
#include "identity/TEFiniteNumber.h"
#include "identity/TERedaction.h"
#include "identity/TETevraIDRecord.h"
#include "services/network/TEOptimalTransmissionWindow.h"

namespace {

// In seconds.
constexpr double kRefreshMargin = 120.0;
constexpr double kMinimumAgeForEarlyRefresh = 300.0;
constexpr double kMinimumAttemptInterval = 30.0;

constinit const TEKey kTokenKey{"kTETevraIDRecord_VelmTokenKey"};
constinit const TEKey kTokenTimeKey{"kTETevraIDRecord_VelmTokenTimestampKey"};
constinit const TEKey kStatusKey{"kTETevraIDRecord_VelmStatusKey"};

constinit const TEKey kDeviceKey{"guid"};
constinit const TEKey kTokenHeader{"x-vossel-hb-data"};

TEData createXML(const TEDictionary& dictionary, TEError* error = nullptr) {
  return TEAdopt(PLPropertyListCreateData(dictionary, kPLPropertyListXMLFormat, error ? error->out() : nullptr));
}

/// Logs why and gives null when the store's answer has no token.
TEData readToken(const TEDorranResponse& response) {
  if (response.error) {
    TELog(TELogCategory::Heartbeat, "Error making velm data request to Dorran: %@.", response.error);
  } else if (!response.headers) {
    TELog(TELogCategory::Heartbeat, "Response headers should contain the velm data, but no headers were provided.");
  } else if (!response.headers.contains(kTokenHeader)) {
    TELog(TELogCategory::Heartbeat, "Error making velm data request to Dorran, response headers were %@: %@.",
          TEDescribedWithoutTokens(response.headers), response.error);
  } else if (const auto bytes = TEPLStringToStdString(response.headers.string(kTokenHeader))) {
    return TEPLDataCreate(*bytes);
  } else {
    TELog(TELogCategory::Heartbeat, "The value of the %@ header is not convertible to a velm token.", kTokenHeader);
  }
  return nullptr;
}

void updateLifetimes(const TEDictionary& answer) {
  if (const auto seconds = TEFiniteNumber(answer, PLSTR("hb-ttl"))) {
    TELog(TELogCategory::Heartbeat, "Updating heartbeat TTL: %0.0lfs.", *seconds);
    TEConfiguration().heartbeatLifetime.set(*seconds);
  }
  if (const auto seconds = TEFiniteNumber(answer, PLSTR("v-ttl"))) {
    TELog(TELogCategory::Heartbeat, "Updating velm status TTL: %0.0lfs.", *seconds);
    TEConfiguration().velmTokenLifetime.set(*seconds);
  }
}

}  // namespace

TEVelmSubscription::TEVelmSubscription(TETevraIDRecord& record)
    : record_(record), timer_(&record, &TETevraIDRecord::refreshVelmToken) {
  timer_.setLogCategoryAndName(TELogCategory::Heartbeat, "Velm Token");
}

void TEVelmSubscription::load(const TEDictionary& stored) {
  if (const auto status = stored.int32(kStatusKey)) status_ = Status{*status};

  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  tokenTime_ = TEFiniteNumber(stored, kTokenTimeKey).value_or(0.0);
  if (tokenTime_ <= now && now <= tokenExpiration()) token_ = stored.data(kTokenKey);
}

void TEVelmSubscription::save(const TEMutableDictionary& stored) const {
  stored.set(kStatusKey, status_);
  if (!token_) return;
  stored.set(kTokenKey, token_);
  stored.set(kTokenTimeKey, tokenTime_);
}

PLAbsoluteTime TEVelmSubscription::tokenExpiration() const {
  return tokenTime_ + TEConfiguration().velmTokenLifetime.get();
}

bool TEVelmSubscription::deviceIsVelmEnabled() const {
  if (TEConfiguration().ignoreVelmStatus || status_ == Status::NotVelm) return false;
  if (status_ == Status::WithSlot || status_ == Status::Undetermined) return true;
  return isSlotRequestInFlight_ && !slotResponseReceived_;
}

void TEVelmSubscription::refreshVelmToken() {
  if (!record_.needsTokens()) return;
  const TEString deviceIdentifier = TEConfiguration().deviceIdentifier.get();
  if (!TEAssert(deviceIdentifier,
                "Unable to refresh velm data - device identifier must be set with TESetDeviceIdentifier.") ||
      isTokenRequestInFlight_) {
    return;
  }

  const PLAbsoluteTime now = PLAbsoluteTimeGetCurrent();
  const PLAbsoluteTime due = std::max(lastAttemptTime_ + kMinimumAttemptInterval, tokenRefreshTime(now));
  if (due > now) return timer_.scheduleAt(due);
  requestToken(deviceIdentifier);
}

PLAbsoluteTime TEVelmSubscription::tokenRefreshTime(PLAbsoluteTime now) const {
  if (!token_ || status_ == Status::Undetermined) return now;
  const PLAbsoluteTime due = tokenExpiration() - kRefreshMargin;
  if (now >= due || now < tokenTime_ + kMinimumAgeForEarlyRefresh || !TEIsInOptimalTransmissionWindow()) return due;

  TELog(TELogCategory::Heartbeat,
        "Refreshing velm token for %@ during an optimal transmission window; token is %0.1lfs old.",
        record_.account().tarn(), now - tokenTime_);
  return now;
}

void TEVelmSubscription::requestToken(PLStringRef deviceIdentifier) {
  const PLStringRef tarn = record_.account().tarn();
  TELog(TELogCategory::Heartbeat, "Refreshing velm data for %@.", tarn);
  const TEDictionary contents = TEPLDictionaryCreateMutable({{kDeviceKey, deviceIdentifier}});
  const TEData body = createXML(contents);
  if (!TEAssert(body, "Failure serializing %@ - unable to refresh velm data for %@", contents, tarn)) return;
  const TEDictionary headers =
      TEPLDictionaryCreateMutable({{"X-Tarn", tarn}, {"Content-Type", "application/x-vossel-plist"}});

  TEPowerLog("DorranVelmRequest");
  isTokenRequestInFlight_ = true;
  lastAttemptTime_ = PLAbsoluteTimeGetCurrent();
  const auto completion = [this](const TEDorranResponse& response) { velmTokenResponseReceived(response); };
  TEMake<TEDorranRequest>(&record_, PLSTR("getVelm"), body, headers, completion)->start();
}

void TEVelmSubscription::velmTokenResponseReceived(const TEDorranResponse& response) {
  TEDispatchAsyncMemberCall(record_, &TETevraIDRecord::refreshVelmToken);
  isTokenRequestInFlight_ = false;
  status_ = Status::NotVelm;

  const TEData token = readToken(response);
  if (!token) return;
  if (response.body) readStatus(response.body);
  token_ = token;
  tokenTime_ = PLAbsoluteTimeGetCurrent();
  record_.refreshHeartbeat();
}

void TEVelmSubscription::readStatus(PLDataRef body) {
  const TEValue value = TEPLPropertyListCreateWithData(body, kPLImmutable);
  const TEDictionary answer = TEDictionary::from(value);
  if (!value) {
    return TELog(TELogCategory::Heartbeat,
                 "Unable to deserialize velm response; cannot update heartbeat and velm TTL values.");
  }
  if (!answer) {
    return TELog(TELogCategory::Heartbeat,
                 "Velm response was not a dictionary; cannot update heartbeat and velm TTL values.");
  }
  if (const PLTypeRef failure = answer.value(PLSTR("failureType"))) {
    return TELog(TELogCategory::Heartbeat, "Unable to retrieve velm token: failureType = %@", failure);
  }

  updateLifetimes(answer);
  if (answer.flag(PLSTR("velm"))) status_ = answer.flag(PLSTR("slot")) ? Status::WithSlot : Status::WithoutSlot;
  processVelmSlotRequests();
}

void TEVelmSubscription::acquireVelmSlot(const TEDictionary& parameters, TEVelmSlotCallback callback, void* context) {
  pendingSlotRequests_.push_back(TEMake<TEVelmSlotAcquisitionRequest>(parameters, callback, context));
  processVelmSlotRequests();
}

void TEVelmSubscription::cancelVelmSlotRequests() {
  answerSlotRequests(false, nullptr, TEPLCreateError(TEErrorDomain, kTEErrorRequestCancelled));
}

void TEVelmSubscription::processVelmSlotRequests() {
  if (pendingSlotRequests_.empty() || status_ == Status::Undetermined || isSlotRequestInFlight_) return;
  if (status_ == Status::WithSlot || status_ == Status::NotVelm) return answerSlotRequests(status_ == Status::WithSlot);
  requestSlot();
}

void TEVelmSubscription::requestSlot() {
  const TEMutableDictionary contents =
      TEPLDictionaryCreateMutable({{kDeviceKey, TEConfiguration().deviceIdentifier.get()}});
  contents.merge(pendingSlotRequests_.front()->parameters());
  if (!TEAssert(contents.contains(kDeviceKey) && !PLEqual(contents.value(kDeviceKey), PLSTR("")),
                "Unable to acquire a velm slot - device identifier must be set with TESetDeviceIdentifier.")) {
    return cancelVelmSlotRequests();
  }
  TEError error;
  const TEData body = createXML(contents, &error);
  if (!body) return answerSlotRequests(false, nullptr, error);

  isSlotRequestInFlight_ = true;
  const auto completion = [this](const TEDorranResponse& response) { velmSlotResponseReceived(response); };
  TEMake<TEDorranRequest>(&record_, PLSTR("acquireSlot"), body, nullptr, completion)->start();
}

void TEVelmSubscription::velmSlotResponseReceived(const TEDorranResponse& response) {
  isSlotRequestInFlight_ = false;
  slotResponseReceived_ = true;

  TEError error = response.error;
  TEDictionary answer;
  if (!error && response.body) {
    answer = TEDictionary::from(TEPLPropertyListCreateWithData(response.body, kPLImmutable, &error));
  }
  if (!answer) {
    if (!error) error = TEServerRequestCreateError(PLSTR("The server response could not be properly deserialized."));
    return answerSlotRequests(false, nullptr, error);
  }

  const std::optional<double> status = answer.number(PLSTR("status"));
  const bool acquired = status && std::trunc(*status) == 0;
  if (acquired) {
    // The token says that there is no slot, so a new one is needed at once.
    status_ = Status::WithSlot;
    token_ = nullptr;
    lastAttemptTime_ = 0;
    refreshVelmToken();
  }
  answerSlotRequests(acquired, answer.value(PLSTR("dialog")));
}

void TEVelmSubscription::answerSlotRequests(bool acquired, PLTypeRef dialog, PLErrorRef error) {
  for (const auto& request : std::exchange(pendingSlotRequests_, {})) request->answer(acquired, dialog, error);
}
