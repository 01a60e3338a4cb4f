// The form in which a server request outlives a launch; see docs/formats.md.
#include <algorithm>

#include "foundation/TEDescriptions.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEServerRequest.h"

namespace keys {
constinit const TEKey version{"version"};
constinit const TEKey originalServerURL{"originalServerURL"};
constinit const TEKey extendedServerURL{"extendedServerURL"};
constinit const TEKey headers{"headers"};
constinit const TEKey request{"request"};
constinit const TEKey requestType{"requestType"};
constinit const TEKey sendCount{"sendCount"};
constinit const TEKey enqueueTimestamp{"enqueueTimestamp"};
}  // namespace keys

namespace {

constexpr PLIndex kFormatVersion = 1;

}  // namespace

TEServerRequest::TEServerRequest(const TEDictionary& serializedEvent) {
  if (serializedEvent.integer(keys::version) != kFormatVersion) {
    throw TEServerRequestException(PLSTR("Discarding old serialization format."), TELogCategory::Internal);
  }
  if (!initWithSerializedEvent(serializedEvent)) {
    throw TEServerRequestException(PLSTR("Invalid dictionary representation format."), TELogCategory::Internal);
  }
}

bool TEServerRequest::initWithSerializedEvent(const TEDictionary& event) {
  type_ = static_cast<TEProtocolRequestType>(event.int32(keys::requestType).value_or(type_));
  bundleID_ = event.string(keys::bundleID);
  serverURL_ = TEAdopt(PLURLCreateWithString(event.string(keys::originalServerURL)));
  extendedServerURL_ = TEAdopt(PLURLCreateWithString(event.string(keys::extendedServerURL)));
  enqueueTime_ = event.number(keys::enqueueTimestamp).value_or(enqueueTime_);
  sendCount_ = std::max(0, event.int32(keys::sendCount).value_or(0));
  headers_ = event.dictionary(keys::headers);
  requestDictionary_ = event.dictionary(keys::request);

  const auto check = [&event](bool condition, const char* format) {
    return TEAssert(condition, format, TEDescribed(event));
  };
  const bool hasServerURL =
      check(event.contains(keys::originalServerURL), "No original server URL present in serialized event: %@") &&
      check(serverURL_, "Can't construct original server URL from serialized event: %@");
  return check(event.contains(keys::extendedServerURL), "No extended server URL present in serialized event: %@") &&
         hasServerURL && check(extendedServerURL_, "Can't construct extended server URL from serialized event: %@") &&
         check(bundleID_, "No bundle id present in serialized event: %@") &&
         check(requestDictionary_, "No request dictionary present in serialized event: %@") &&
         check(headers_ || !event.contains(keys::headers), "Headers are not a dictionary in serialized event: %@");
}

TEDictionary TEServerRequest::copySerializedEvent() const {
  if (!serializedEvent_ && traits().isPersisted) {
    serializedEvent_ = TEPLDictionaryCreateMutable({
        {keys::version, kFormatVersion},
        {keys::bundleID, bundleID_},
        {keys::originalServerURL, PLURLGetString(serverURL_)},
        {keys::extendedServerURL, PLURLGetString(extendedServerURL_)},
        {keys::headers, headers_},
        {keys::request, requestDictionary_},
        {keys::requestType, type_},
        {keys::sendCount, sendCount_},
        {keys::enqueueTimestamp, enqueueTime_},
    });
  }
  return serializedEvent_;
}
