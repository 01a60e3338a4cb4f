#pragma once

#include <map>
#include <string>

#include "foundation/TESet.h"
#include "policy/TEAdPolicyEngineClientRecord.h"

/// Keeps the record of every radio client, and tells the accounts whether any of those clients is active.
class TEAdPolicyEngine final : public TESingleton<TEAdPolicyEngine>, public TESerialDispatchTarget {
 public:
  /// Any thread. The record is made on first use and lasts as long as the process. An identifier that is no string
  /// is a failed check, and gives null.
  TEAdPolicyEngineClientRecord* recordForClient(PLStringRef bundleID);

  /// Any thread. Null when the client has no record yet.
  TEAdPolicyEngineClientRecord* existingRecordForClient(PLStringRef bundleID) const;

  // On the engine's queue.
  void addActiveClient(PLStringRef bundleID);
  void removeActiveClient(PLStringRef bundleID);

 private:
  friend TESingleton;

  TEAdPolicyEngine() : TESerialDispatchTarget("tevrakit.policy-engine") {}

  const TEMutableSet activeClients_ = TEPLSetCreateMutable();

  TESemaphoreHandle recordsLock_;
  std::map<std::string, TERef<TEAdPolicyEngineClientRecord>> records_;
};
