/*
 * Finds the account that a host call concerns and, within it, the TevraID record, and passes the
 * call on. Calls for the current account go through findOrCreateRecordForTarn, so even a question
 * such as deviceIsVelmEnabled may create the account and its record. Heartbeat and velm calls use
 * the Ruvo kind, segment subscriptions the Default kind.
 */
#include "identity/TETevraIDManager.h"

#include <algorithm>

#include "foundation/TECoreConfiguration.h"
#include "identity/TETarnRecord.h"
#include "identity/TETevraIDRecord.h"

TETevraIDManager::TETevraIDManager() : TESerialDispatchTarget("tevrakit.tevraid-manager") {
  // By the time it names a user, the host has installed the secure storage from which the records are loaded.
  getWorkQueue().suspend();
  // Queued first, so work queued later finds the stored accounts already loaded when it runs.
  TEDispatchAsyncMemberCall(this, &TETevraIDManager::loadRecords);
}

TETevraIDManager::~TETevraIDManager() = default;

void TETevraIDManager::makeCurrentAccountActive() {
  currentAccountRecord().becameActive();
}

void TETevraIDManager::refreshTokensForCurrentAccount() {
  currentAccountRecord().refreshTokens();
}

void TETevraIDManager::refreshRuvoTokens() {
  currentTevraIDRecord(TEAdServerClientKind::Ruvo).refreshTokens();
}

TEData TETevraIDManager::copyTevraIDDataForCurrentAccount(TEAdServerClientKind kind) {
  return currentTevraIDRecord(kind).tevraIDData();
}

TEHeartbeatToken TETevraIDManager::copyHeartbeatToken() {
  return currentTevraIDRecord(TEAdServerClientKind::Ruvo).heartbeat().copyHeartbeatToken();
}

bool TETevraIDManager::deviceIsVelmEnabled() {
  return currentTevraIDRecord(TEAdServerClientKind::Ruvo).velm().deviceIsVelmEnabled();
}

void TETevraIDManager::addListeningTime(double seconds) {
  currentTevraIDRecord(TEAdServerClientKind::Ruvo).heartbeat().addListeningTime(seconds);
  scheduleSave();
}

void TETevraIDManager::acquireVelmSlot(const TEDictionary& parameters, TEVelmSlotCallback callback, void* context) {
  currentTevraIDRecord(TEAdServerClientKind::Ruvo).velm().acquireVelmSlot(parameters, callback, context);
}

void TETevraIDManager::subscribeToSegments(const TEArray& segmentIdentifiers, bool resetMembership, PLStringRef appID,
                                           PLStringRef appVersion, int32_t runState) {
  currentTevraIDRecord(TEAdServerClientKind::Default)
      .reporter()
      .subscribeToSegments(segmentIdentifiers, resetMembership, appID, appVersion, runState);
}

void TETevraIDManager::requestOptedInStatus(PLStringRef tarn, TEOptInStatusCallback callback, void* context) {
  findOrCreateRecordForTarn(tarn).lookUpOptInStatus(callback, context);
}

void TETevraIDManager::setOptedInStatus(PLStringRef tarn, bool limitAdTracking) {
  findOrCreateRecordForTarn(tarn).setLimitAdTrackingEnabled(limitAdTracking, TEUnixTimeNow());
}

TEString TETevraIDManager::copyTevraID(PLStringRef tarn, TEAdServerClientKind kind) const {
  TETarnRecord* account = recordForTarn(tarn);
  // A mere query must create nothing, and tevraIDRecordForClientType would, so both levels are
  // checked first.
  if (!account || !account->hasTevraIDRecordForClientType(kind)) return nullptr;
  return account->tevraIDRecordForClientType(kind).tevraID();
}

void TETevraIDManager::removeRecordForTarn(PLStringRef tarn) {
  if (!TEAssert(tarn, "NULL Tarn")) return;
  // If the account is still current, the next call for it starts a new record without the old
  // state.
  dropRecord(tarn);
  scheduleSave();
}

TETarnRecord* TETevraIDManager::recordForTarn(PLStringRef tarn) const {
  const auto found = records_.find(TEPLStringDescription(tarn));
  return found == records_.end() ? nullptr : found->second.get();
}

TETarnRecord* TETevraIDManager::placeholderRecord() const {
  return recordForTarn(kTEPlaceholderTarn);
}

bool TETevraIDManager::hasRealAccountRecord() const {
  return std::ranges::any_of(records_, [](const auto& entry) { return !entry.second->isPlaceholder(); });
}

TETarnRecord& TETevraIDManager::findOrCreateRecordForTarn(PLStringRef tarn) {
  // An explicit Tarn wins over the signed-in one, and with neither the placeholder "0" is used.
  TEString account = tarn ? TEString(tarn) : TEConfiguration().currentTarn.get();
  if (!account) account = kTEPlaceholderTarn.get();
  if (TETarnRecord* existing = recordForTarn(account)) return *existing;

  const auto record = TEMake<TETarnRecord>(account);
  // This comes before addRecord, after which the new account would itself count as real and a
  // first login would never inherit the placeholder's opt-out.
  if (!record->isPlaceholder() && !hasRealAccountRecord()) record->adoptPlaceholderLimitAdTracking(placeholderRecord());
  addRecord(record);
  // Queued so that the caller can first finish with the new account, for example set a choice,
  // before start compares it with the store.
  TEDispatchAsyncMemberCall(record, &TETarnRecord::start);
  return *record;
}

TETarnRecord& TETevraIDManager::currentAccountRecord() {
  return findOrCreateRecordForTarn(nullptr);
}

TETevraIDRecord& TETevraIDManager::currentTevraIDRecord(TEAdServerClientKind kind) {
  return currentAccountRecord().tevraIDRecordForClientType(kind);
}

void TETevraIDManager::addRecord(const TERef<TETarnRecord>& record) {
  // An account that was merely overwritten would stay alive through the retain cycle with its
  // TevraID records, so the old one is closed first.
  dropRecord(record->tarn());
  records_[TEPLStringDescription(record->tarn())] = record;
}

void TETevraIDManager::dropRecord(PLStringRef tarn) {
  // The entry leaves the map before close runs, and its node keeps the account alive meanwhile. An
  // unknown Tarn gives an empty node, and nothing happens.
  if (const auto entry = records_.extract(TEPLStringDescription(tarn))) entry.mapped()->close();
}
