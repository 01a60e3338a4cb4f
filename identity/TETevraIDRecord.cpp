#include "identity/TETevraIDRecord.h"

#include <stdexcept>

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPropertyList.h"
#include "identity/TETevraIDManager.h"
#include "protocol_dictionary/TEMessageKeys.h"
#include "services/network/TEServerRequestImplementation.h"

namespace {

constexpr int32_t kSerializationVersion = 1;

constinit const TEKey kVersionKey{"kTETevraIDRecord_SerializationVersionKey"};
constinit const TEKey kClientTypeKey{"kTETevraIDRecord_ClientTypeKey"};
constinit const TEKey kTevraIDKey{"kTETevraIDRecord_TevraIDKey"};
// Misspelt in every stored record.
constinit const TEKey kAdvertisingIdentifierKey{"kTETevraIDRecord_AdvertisingIdentiferKey"};

bool isVersioned(const TEDictionary& stored) {
  return stored.int32(kVersionKey).has_value();
}

/// Null when a new identifier must be made. Throws when the record is damaged.
PLStringRef readTevraID(const TEDictionary& stored, TEAdServerClientKind kind) {
  if (!isVersioned(stored)) return stored.string(keys::TevraID);
  if (stored.int32(kVersionKey) != kSerializationVersion) throw std::runtime_error("Bad serialization version.");
  const int32_t storedKind = TEPLDictionaryGetIndexOrThrow(stored, kClientTypeKey, "Missing serialized client type.");
  if (TEAdServerClientKind{storedKind} != kind) throw std::runtime_error("Incorrect serialized client type.");
  return TEPLDictionaryGetStringOrThrow(stored, kTevraIDKey, "Invalid serialized TevraID");
}

TEString generateTevraID(TEAdServerClientKind kind) {
  TEString generated = TEPLCreateUUIDString();
  const auto compose = TEConfiguration().tevraIDCompositionCallback.get();
  if (!compose || kind == TEAdServerClientKind::Ruvo) return generated;

  const TEString composed = TEDeepCopy(TEAdopt(compose(generated)));
  const bool isUsable = !TEPLStringToStdString(composed).value_or("").empty();
  return isUsable ? composed : generated;
}

}  // namespace

// All that can throw is done before the observer exists and before any work is posted, as both retain the record.
TETevraIDRecord::TETevraIDRecord(TETarnRecord* account, TEAdServerClientKind kind, const TEDictionary& stored)
    : account_(account), kind_(kind), tevraID_(readTevraID(stored, kind)) {
  if (!stored) {
    createTevraID();
  } else if (isVersioned(stored)) {
    load(stored);
  } else {
    loadPreOrmondData(stored);
  }
}

void TETevraIDRecord::load(const TEDictionary& stored) {
  reporter_.load(stored);
  velm_.load(stored);
  heartbeat_.load(stored);

  advertisingIdentifier_ = stored.string(kAdvertisingIdentifierKey);
  if (!advertisingIdentifier_) advertisingIdentifier_ = TEConfiguration().advertisingIdentifier.get();
  // After the reporter has loaded, so that a new identifier does not count as reported.
  advertisingIdentifierDidChange();
  TEDispatchAsyncMemberCall(this, &TETevraIDRecord::sendReports);
}

void TETevraIDRecord::loadPreOrmondData(const TEDictionary& stored) {
  TELog(TELogCategory::Internal, "loading pre ormond tevraid");
  TELog(TELogCategory::TevraID, "Attempting to load old serialized data for %@, %s client.", account_->tarn(),
        TEAdServerClientKindName(kind_));
  reporter_.loadPreOrmondData(stored);
  if (!tevraID_) createTevraID();
}

TEDictionary TETevraIDRecord::serialize() const {
  TEMutableDictionary stored = TEPLDictionaryCreateMutable({{kVersionKey, kSerializationVersion},
                                                            {kClientTypeKey, kind_},
                                                            {kTevraIDKey, tevraID_},
                                                            {kAdvertisingIdentifierKey, advertisingIdentifier_}});
  reporter_.save(stored);
  velm_.save(stored);
  heartbeat_.save(stored);
  return stored;
}

std::string TETevraIDRecord::description() const {
  return TEPLStringDescription(account_->tarn()) + " - " + TEAdServerClientKindName(kind_);
}

void TETevraIDRecord::createTevraID() {
  advertisingIdentifier_ = TEConfiguration().advertisingIdentifier.get();
  tevraID_ = generateTevraID(kind_);
  reporter_.forgetReports();
  TEDispatchAsyncMemberCall(this, &TETevraIDRecord::sendReports);
  TETevraIDManager::sharedInstance().scheduleSave();
  TELog(TELogCategory::TevraID, "Created TevraID %@ for %@ (%s client) and removed any previous segment data.",
        tevraID_, account_->tarn(), TEAdServerClientKindName(kind_));
}

void TETevraIDRecord::advertisingIdentifierDidChange() {
  const TEString configured = TEConfiguration().advertisingIdentifier.get();
  if (!configured || PLEqual(configured, advertisingIdentifier_)) return;
  TELog(TELogCategory::TevraID,
        "Advertising Identifier has changed from %@ to %@, will regenerate Tevra ID for %@ (%s client)",
        advertisingIdentifier_, configured, account_->tarn(), TEAdServerClientKindName(kind_));
  createTevraID();
}

void TETevraIDRecord::accountBecameActive() {
  velm_.accountBecameActive();
  TEDispatchAsyncMemberCall(this, &TETevraIDRecord::sendReports);
  TEDispatchAsyncMemberCall(this, &TETevraIDRecord::refreshTokens);
}

void TETevraIDRecord::sendReports() {
  reporter_.sendSegmentData();
  reporter_.sendLimitAdTrackingStatus();
}

bool TETevraIDRecord::needsTokens() const {
  return kind_ == TEAdServerClientKind::Ruvo && !account_->isPlaceholder() && account_->isCurrentAccount() &&
         TEConfiguration().policyEngineHasActiveClient.get();
}

void TETevraIDRecord::refreshTokens() {
  refreshVelmToken();
  refreshHeartbeat();
}

bool TETevraIDRecord::sendServerRequest(TEProtocolRequestType type, PLDictionaryRef dictionary,
                                        ServerCompletion completion) {
  const auto request = TEMakeServerRequest({.type = type, .dictionary = dictionary}, this,
                                           &TETevraIDRecord::serverRequestFinished, std::move(completion));
  if (request) request->send();
  return request != nullptr;
}
