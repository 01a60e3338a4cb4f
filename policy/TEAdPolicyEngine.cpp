/*
 * Maps client identifiers to their records under a lock, and tracks which clients are active. The
 * active set has no lock, since its methods belong on the engine's queue. Whether the set is empty
 * is mirrored in a configuration flag, which code elsewhere can read without that queue.
 */
#include "policy/TEAdPolicyEngine.h"

#include "foundation/TECoreConfiguration.h"
#include "foundation/TEPropertyList.h"
#include "identity/TETevraIDManager.h"

TEAdPolicyEngineClientRecord* TEAdPolicyEngine::recordForClient(PLStringRef bundleID) {
  if (!TEAssert(bundleID, "In %s, bundleID must be non-NULL.", "TEAdPolicyEngine::recordForClient")) return nullptr;
  const auto key = TEPLStringToStdString(bundleID);
  TEAssert(key, "Unable to convert PLString %@ to std::string", bundleID);
  if (!key) return nullptr;

  // Making a record logs, and the host may answer a log line with a call that needs the lock.
  const TELogDeferral deferral;
  // Declared after the deferral and so destroyed before it: the lock is free again by the time the
  // deferral ends.
  const TESemaphoreGuard guard(recordsLock_);
  // Inserts an empty entry for a new key and fills it under the same lock, so two threads asking
  // at once get the same record.
  auto& record = records_[*key];
  if (!record) record = TEMake<TEAdPolicyEngineClientRecord>(TEDeepCopy(bundleID));
  return record;
}

TEAdPolicyEngineClientRecord* TEAdPolicyEngine::existingRecordForClient(PLStringRef bundleID) const {
  const auto key = TEPLStringToStdString(bundleID);
  if (!key) return nullptr;
  const TESemaphoreGuard guard(recordsLock_);
  const auto found = records_.find(*key);
  return found == records_.end() ? nullptr : found->second.get();
}

void TEAdPolicyEngine::addActiveClient(PLStringRef bundleID) {
  // The exchange returns the old value, so of several clients added in a row only the first logs
  // and refreshes.
  activeClients_.add(bundleID);
  // The flag comes first: without it the refresh does nothing.
  if (TEConfiguration().policyEngineHasActiveClient.exchange(true)) return;
  TELog(TELogCategory::PolicyEngine, "Policy engine now has active client %@", bundleID);
  TEDispatchAsyncMemberCall(TETevraIDManager::sharedInstance(), &TETevraIDManager::refreshRuvoTokens);
}

void TEAdPolicyEngine::removeActiveClient(PLStringRef bundleID) {
  activeClients_.remove(bundleID);
  // The size is tested first, so the flag stays set while another client remains. Removing from a
  // set that was already empty finds the flag false and logs nothing.
  if (activeClients_.size() == 0 && TEConfiguration().policyEngineHasActiveClient.exchange(false)) {
    TELog(TELogCategory::PolicyEngine, "Policy engine just lost last active client %@", bundleID);
  }
}
