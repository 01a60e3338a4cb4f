#include "adserver/impression/TEAdData.h"

#include <algorithm>

#include "adserver/TEAdServerClient.h"
#include "adserver/cache/TEAdCacheController.h"
#include "adserver/events/TEEventQueue.h"
#include "adserver/impression/TEAdDataManager.h"
#include "adserver/impression/TEAdImpression.h"
#include "adserver/impression/TEAdKeys.h"
#include "foundation/TEPropertyList.h"
#include "protocol_dictionary/TEMessageKeys.h"

namespace {

constexpr PLAbsoluteTime kLongAgo = -1.0;

/// An ad with fewer seconds to live is not worth handing out, however short its threshold.
constexpr double kMinimumTimeToImpress = 15.0;

}  // namespace

TEAdData::TEAdData(PLTypeRef object) : ad_(TEMutableDictionary::from(object)) {
  TEAssert(ad_ || !object, "Unexpected object type when constructing TEAdData");
}

void TEAdData::setServerInfo(PLURLRef serverURL, PLStringRef bundleID, PLStringRef section,
                             TECreativeType creativeType) const {
  ad_.set(keys::serverURL, PLURLGetString(serverURL));
  ad_.set(keys::adType, creativeType);
  if (bundleID) ad_.set(keys::privateClientBundleID, bundleID);
  if (section) ad_.set(keys::privateSection, section);
}

TECreativeType TEAdData::creativeType() const {
  return static_cast<TECreativeType>(ad_.int32(keys::adType).value_or(kTECreativeType_Banner));
}

PLStringRef TEAdData::clientBundleID() const {
  return ad_.string(keys::privateClientBundleID);
}

TEURL TEAdData::copyServerURL() const {
  return TEAdopt(PLURLCreateWithString(ad_.string(keys::serverURL)));
}

TEAdCacheController* TEAdData::owningController() const {
  const TEURL serverURL = copyServerURL();
  if (!serverURL || !clientBundleID()) return nullptr;
  const TEAdCacheKey key(clientBundleID(), serverURL, creativeType(), ad_.string(keys::privateSection));
  return &TEAdCacheController::controllerForKey(key);
}

void TEAdData::evict() const {
  if (TEAdCacheController* controller = owningController()) controller->cache().evictAd(*this);
}

void TEAdData::triggerSave() const {
  if (TEAdCacheController* controller = owningController()) controller->cache().triggerSave();
}

void TEAdData::saveWithoutDelay() const {
  if (TEAdCacheController* controller = owningController()) controller->cache().saveWithoutDelay();
}

PLStringRef TEAdData::uniqueIdentifier() const {
  return ad_.string(keys::uniqueIdentifier);
}

int64_t TEAdData::priority() const {
  return ad_.integer(keys::priority).value_or(0);
}

PLAbsoluteTime TEAdData::expirationTime() const {
  if (!ad_) return 0.0;
  const auto date = ad_.number(keys::expirationDate);
  return date ? TEUnixToAbsoluteTime(*date) : kLongAgo;
}

double TEAdData::timeUntilExpiration() const {
  return ad_ ? expirationTime() - PLAbsoluteTimeGetCurrent() : 0.0;
}

double TEAdData::impressionThreshold() const {
  return ad_.number(keys::bannerImpressionThreshold).value_or(0.0);
}

bool TEAdData::canImpressBeforeExpiration() const {
  return timeUntilExpiration() >= std::max(kMinimumTimeToImpress, impressionThreshold());
}

PLAbsoluteTime TEAdData::lastAccessedTime() const {
  return ad_.number(keys::privateLastAccessedTime).value_or(0.0);
}

void TEAdData::markAccessed() const {
  ad_.set(keys::privateLastAccessedTime, PLAbsoluteTimeGetCurrent());
}

PLIndex TEAdData::remainingImpressionCount() const {
  const auto uncounted = std::ranges::count_if(TEPLDictionaryToMap(_checkedOutImpressions()), [](const auto& entry) {
    return !TEDictionary::from(entry.second).flag(keys::transientHasImpressed);
  });
  return count(ad_, keys::impressionCount) - uncounted - count(ad_, keys::privateConsumedImpressions);
}

bool TEAdData::compare(const TEAdData& other) const {
  if (const auto order = priority() <=> other.priority(); order != 0) return order > 0;
  if (const auto order = lastAccessedTime() <=> other.lastAccessedTime(); order != 0) return order < 0;
  if (const auto order = expirationTime() <=> other.expirationTime(); order != 0) return order < 0;
  return remainingImpressionCount() > other.remainingImpressionCount();
}

void TEAdData::applyUpdate(const TEDictionary& update) const {
  if (const auto date = update.number(keys::expirationDate)) ad_.set(keys::expirationDate, *date);
  if (const auto priority = update.integer(keys::priority)) ad_.set(keys::priority, *priority);
  if (const auto adjustment = update.int32(keys::impressionCountAdjustment)) {
    addToCount(ad_, keys::impressionCount, *adjustment);
  }
}

bool TEAdData::supplyMetrics() const {
  return ad_.dictionary(keys::privateSharedData).flag(keys::supplyMetrics);
}

TEMutableDictionary TEAdData::checkOutImpression() const {
  if (remainingImpressionCount() <= 0) return {};

  const TEString identifier = TEPLCreateUUIDString();
  const TEMutableDictionary clientView = TEPLDictionaryCreateMutableCopy(ad_);
  clientView.remove(keys::privateSharedData);
  clientView.remove(keys::privateCheckedOutImpressions);
  clientView.set(keys::privateUniqueIdentifier, identifier);

  const TEDictionary impressionData = TEPLDictionaryCreateMutable({
      {keys::transientCurrentImpressionSequence, count(ad_, keys::privateConsumedImpressions)},
      {keys::transientReferenceCount, 1},
  });
  _mutableCheckedOutImpressions().set(identifier, impressionData);
  TEAdDataManager::sharedInstance().registerImpression(identifier, ad_);
  return TEDeepCopy(clientView);
}

void TEAdData::reportCrashedStoryboards() const {
  for (const auto& [identifier, data] : TEPLDictionaryToMap(_checkedOutImpressions())) {
    TEAdImpression(*this, TECast<PLStringRef>(identifier)).reportStoryboardIfCrashed();
  }
}

void TEAdData::returnCheckedOutImpressions() const {
  for (const auto& [identifier, data] : TEPLDictionaryToMap(_checkedOutImpressions())) {
    TEAdImpression(*this, TECast<PLStringRef>(identifier)).returnAfterRelaunch();
  }
}

TEMutableDictionary TEAdData::_checkedOutImpressions() const {
  return ad_.mutableDictionary(keys::privateCheckedOutImpressions);
}

TEMutableDictionary TEAdData::_mutableCheckedOutImpressions() const {
  if (!_checkedOutImpressions()) ad_.set(keys::privateCheckedOutImpressions, TEPLDictionaryCreateMutable());
  return _checkedOutImpressions();
}

std::string TEAdData::shortDescription() const {
  if (!ad_) return "[NULL adData]";
  return TEPLStringDescription(
      TEFormat("('%s', %s, Exp. in: %.1fs, Last Acc: %.1fs ago, Imp: %ld)",
               TEPLStringToStdString(ad_.string(keys::humanReadableName)).value_or("[No Human Readable Name Provided]"),
               TEPLStringToStdString(uniqueIdentifier()).value_or(""), timeUntilExpiration(),
               PLAbsoluteTimeGetCurrent() - lastAccessedTime(), remainingImpressionCount()));
}

PLIndex TEAdData::_consumeMessageSequenceNumber() const {
  if (const TEMutableDictionary batch = ad_.mutableDictionary(keys::privateSharedData)) {
    return addToCount(batch, keys::sharedMessageSequenceNumber, 1);
  }
  TELog(TELogCategory::ServerEvent, "%s: Unable to consume a sequence number for ads that are not part of a batch.",
        described());
  return 0;
}

TEMutableDictionary TEAdData::_makeLogMetaData() const {
  const PLIndex consumed = count(ad_, keys::privateConsumedImpressions);
  TEMutableDictionary metaData = TEPLDictionaryCreateMutable({
      {keys::batchId, ad_.dictionary(keys::privateSharedData).string(keys::sharedBatchID)},
      {keys::messageSequence, _consumeMessageSequenceNumber()},
      {keys::impressionIdentifierData, ad_.data(keys::impressionIdentifierData)},
      {keys::impressionSequence, consumed > 0 ? consumed - 1 : consumed},
      {keys::timeStamp, TEUnixTimeNow()},
  });
  const TEAdServerClient* client = clientBundleID() ? TEAdServerClient::clientForBundleID(clientBundleID()) : nullptr;
  if (client) metaData.set(keys::timeSinceAppResume, PLAbsoluteTimeGetCurrent() - client->startTime);
  return metaData;
}

TEURL TEAdData::requireServerURL(const char* complaint) const {
  TEURL serverURL = copyServerURL();
  if (!serverURL) TELog(TELogCategory::ServerEvent, complaint);
  return serverURL;
}

void TEAdData::enqueueEvent(PLURLRef serverURL, TEProtocolRequestType type, const TEDictionary& event) const {
  TEEventQueue::sharedInstance().enqueueEventRequest(serverURL, clientBundleID(), type, event);
}

PLIndex TEAdData::count(const TEDictionary& dictionary, PLStringRef key) {
  return dictionary.int32(key).value_or(0);
}

PLIndex TEAdData::addToCount(const TEMutableDictionary& dictionary, PLStringRef key, int32_t amount) {
  const PLIndex before = count(dictionary, key);
  dictionary.set(key, before + amount);
  return before;
}
